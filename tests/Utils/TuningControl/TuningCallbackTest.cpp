#include "TuningTestSupport.h"

#include "Utils/TuningControl/RenameRule.h"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

namespace {

typedef std::vector<float> Args;

// Records the change handler's calls in the same list as the callbacks.
class CRecordingHandler : public TuningControl::CChangeHandler {
public:
    explicit CRecordingHandler(std::vector<std::string>& events)
        : m_Events(events)
    {
    }
    void OnChange(const std::string& name, const float& value) override
    {
        m_Events.push_back("change " + name + " " + std::to_string(value));
    }

private:
    std::vector<std::string>& m_Events;
};

// Registers a callback of n arguments under the names N1..Nn, recording its calls.
void RegisterN(TuningControl& tuning, int n, std::vector<Args>& calls)
{
    switch (n) {
    case 1:
        tuning.Register("N1", [&calls](float a) { calls.push_back({a}); });
        break;
    case 2:
        tuning.Register2("N1", "N2", [&calls](float a, float b) { calls.push_back({a, b}); });
        break;
    case 3:
        tuning.Register3("N1", "N2", "N3", [&calls](float a, float b, float c) { calls.push_back({a, b, c}); });
        break;
    case 4:
        tuning.Register4("N1", "N2", "N3", "N4", [&calls](float a, float b, float c, float d) {
            calls.push_back({a, b, c, d});
        });
        break;
    default:
        tuning.Register5("N1", "N2", "N3", "N4", "N5", [&calls](float a, float b, float c, float d, float e) {
            calls.push_back({a, b, c, d, e});
        });
        break;
    }
}

class TuningCallbackArityTest : public ::testing::TestWithParam<int> { };

TEST_P(TuningCallbackArityTest, RunsAtRegistrationOnEveryChangeAndOncePerNameInApplyAll)
{
    const int n = GetParam();
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromText("#N1 1\n#N3 3\n#N5 5\n"));
    std::vector<Args> calls;
    RegisterN(tuning, n, calls);

    Args expected;
    for (int i = 1; i <= n; ++i) {
        expected.push_back(i % 2 == 1 ? static_cast<float>(i) : 0.0f);
        const std::string name = "N" + std::to_string(i);
        ASSERT_TRUE(tuning.Exists(name)) << "missing names are created";
        EXPECT_FALSE(FindLeaf(tuning, name)->IsHidden());
        EXPECT_TRUE(FindLeaf(tuning, name)->GetFirstValue().m_bUsed);
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], expected) << "called once at once with the current values in name order";

    // The panel changes the value first, then announces it under one name.
    const std::string last = "N" + std::to_string(n);
    *tuning.GetValuePtr(last) = 42.0f;
    expected.back() = 42.0f;
    tuning.SetValue(last, 42.0f);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], expected);

    tuning.SetValue("Unrelated", 1.0f);
    EXPECT_EQ(calls.size(), 2u);

    calls.clear();
    tuning.ApplyAll();
    EXPECT_EQ(calls.size(), static_cast<size_t>(n)) << "entered once under each of its names";
    for (const Args& call : calls)
        EXPECT_EQ(call, expected);
}

INSTANTIATE_TEST_SUITE_P(OneToFive, TuningCallbackArityTest, ::testing::Range(1, 6));

TEST(TuningCallbackTest, SetValueTellsTheHandlerFirstThenTheCallbacksByArity)
{
    TuningControl tuning;
    std::vector<std::string> events;
    CRecordingHandler handler(events);
    tuning.SetChangeHandler(&handler);

    tuning.Register2("X", "Y", [&events](float x, float y) {
        events.push_back("two " + std::to_string(x) + " " + std::to_string(y));
    });
    tuning.Register("Y", [&events](float y) { events.push_back("one " + std::to_string(y)); });
    tuning.Register("Y", [&events](float y) { events.push_back("one again " + std::to_string(y)); });
    events.clear();

    *tuning.GetValuePtr("Y") = 3.0f;
    tuning.SetValue("Y", 3.0f);
    EXPECT_EQ(events, (std::vector<std::string>{"change Y 3.000000", "one 3.000000", "one again 3.000000",
                                                "two 0.000000 3.000000"}));
}

TEST(TuningCallbackTest, OneValueCallbacksGetTheAnnouncedValue)
{
    TuningControl tuning;
    std::vector<float> seen;
    tuning.Register("A", [&seen](float a) { seen.push_back(a); });
    tuning.SetValue("A", 8.0f);
    EXPECT_EQ(seen, (std::vector<float>{0.0f, 8.0f}));
}

TEST(TuningCallbackTest, SetValueWithoutAChangeHandlerStillRunsTheCallbacks)
{
    TuningControl tuning;
    int calls = 0;
    tuning.Register("A", [&calls](float) { ++calls; });
    tuning.SetValue("A", 1.0f);
    tuning.OnKeyDown('X', false, false);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(CurrentValue(tuning, "Tuning.EnableDraw"), 1.0f);
}

TEST(TuningCallbackTest, ApplyAllVisitsTheTablesInNameOrder)
{
    TuningControl tuning;
    std::vector<std::string> order;
    tuning.Register("B", [&order](float) { order.push_back("B"); });
    tuning.Register("A", [&order](float) { order.push_back("A"); });
    tuning.Register2("A", "C", [&order](float, float) { order.push_back("AC"); });
    order.clear();
    tuning.ApplyAll();
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "AC", "AC"}));
}

TEST(TuningCallbackTest, TheSceneRuleMovesBumpMaterialRegistrations)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromText("Materials.Bump_Rock_01.Factor 0.5\nBumpMaterials.Moss.Factor 0.25\n"));
    std::vector<float> rock;
    std::vector<float> moss;
    std::vector<Args> pair;
    tuning.Register("Materials.Bump_Rock_01.Factor", [&rock](float f) { rock.push_back(f); });
    tuning.Register("Scene.Materials.bump_Moss_2.Factor", [&moss](float f) { moss.push_back(f); });
    tuning.Register2("Materials.Bump_Rock_01.Factor", "Other", [&pair](float a, float b) { pair.push_back({a, b}); });
    pair.clear();

    tuning.AddRenameRule(".*Materials\\.[Bb]ump_(.+?)_.+\\.(.+)", "BumpMaterials.\\1.\\2");

    EXPECT_TRUE(FindLeaf(tuning, "Materials.Bump_Rock_01.Factor")->IsHidden());
    ASSERT_TRUE(tuning.Exists("BumpMaterials.Rock.Factor"));
    EXPECT_EQ(rock, (std::vector<float>{0.5f, 0.0f})) << "the new parameter starts at 0";
    EXPECT_EQ(moss, (std::vector<float>{0.0f, 0.25f})) << "an existing parameter keeps its value";
    EXPECT_TRUE(FindLeaf(tuning, "BumpMaterials.Rock.Factor")->GetFirstValue().m_bUsed);

    tuning.SetValue("Materials.Bump_Rock_01.Factor", 1.0f);
    EXPECT_EQ(rock.size(), 2u) << "nothing is left under the old name";
    tuning.SetValue("BumpMaterials.Rock.Factor", 2.0f);
    EXPECT_EQ(rock.back(), 2.0f);
    EXPECT_EQ(pair.size(), 1u) << "registrations of several names keep their names";
}

TEST(TuningCallbackTest, ABadRenamePatternIsLoggedAndIgnored)
{
    TuningControl tuning;
    int calls = 0;
    tuning.Register("A", [&calls](float) { ++calls; });
    const CLogCapture log;
    tuning.AddRenameRule("(unclosed", "B");
    EXPECT_NE(log.Text().find("(unclosed"), std::string::npos);
    tuning.SetValue("A", 1.0f);
    EXPECT_EQ(calls, 2);
}

struct RenameCase {
    const char* pattern;
    const char* replacement;
    const char* name;
    const char* expected; // nullptr: no match
};

void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.pattern << " -> " << c.replacement << " on " << c.name; }

class TuningRenameRuleTest : public ::testing::TestWithParam<RenameCase> { };

TEST_P(TuningRenameRuleTest, FillsTheReplacement)
{
    const RenameCase& c = GetParam();
    const TuningControl::CRenameRule rule(std::regex(c.pattern, std::regex::ECMAScript), c.replacement);
    std::string result;
    const bool bMatched = rule.Rename(c.name, result);
    ASSERT_EQ(bMatched, c.expected != nullptr);
    if (c.expected) {
        EXPECT_EQ(result, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replacements, TuningRenameRuleTest,
    ::testing::Values(RenameCase{"a(b)c", "x&y", "abc", "xabcy"}, RenameCase{"a(b)c", "\\0-\\1", "abc", "abc-b"},
                      RenameCase{"a(b)c", "[\\2]", "abc", "[]"}, // no such group
                      RenameCase{"a(x)?c", "[\\1]", "ac", "[]"}, // a group without part in the match
                      RenameCase{"abc", "\\&\\\\z", "abc", "&\\z"}, // escaped characters
                      RenameCase{"abc", "end\\", "abc", "end"}, // a closing backslash ends the text
                      RenameCase{"b", "x", "abc", nullptr}, // the whole name must match
                      RenameCase{"(.*)\\.Old", "\\1.New", "Fog.Old", "Fog.New"}));

} // namespace
