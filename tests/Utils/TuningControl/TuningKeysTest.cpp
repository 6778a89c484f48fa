#include "TuningTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <InputState.h>
#include <SDL.h>
#include <VirtualKeys.h>

namespace {

const char* const KEYS_TEXT = "Tuning.EnableDraw 1 (bool)\n"
                              "Tuning.EnableBackground 0 (bool)\n"
                              "Edit.F 0 0.01 <-100, 100>\n"
                              "Edit.Small 0 <, 10>\n"
                              "Edit.I 5 (int)\n"
                              "Edit.Mode 1 {NONE = 0} {EXP = 1} {LINEAR = 3}\n"
                              "Edit.V[] 7\n"
                              "Edit.W[] 1; 2\n"
                              "Fog.Density 0.5\n"
                              "Fog.Color 1\n"
                              "%Edit\n";

class CNotes : public TuningControl::CChangeHandler {
public:
    void OnChange(const std::string& name, const float& value) override
    {
        m_Notes.push_back(name + "=" + std::to_string(value));
    }

    std::vector<std::string> m_Notes;
};

class TuningKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Tuning.LoadFromText(KEYS_TEXT));
        m_Tuning.SetChangeHandler(&m_Notes);
    }

    void Press(int key, bool bControl = false, bool bShift = false) { m_Tuning.OnKeyDown(key, bControl, bShift); }
    void Type(const std::vector<int>& keys)
    {
        for (int key : keys)
            Press(key);
    }
    void Select(const std::string& name, int index = 0)
    {
        m_Tuning.SelectPath(TuningControl::CNodePath::Split(name), index);
        ASSERT_EQ(m_Tuning.GetCurrentLine().m_sPath, name);
    }
    TuningControl::CValue& Element(const std::string& name, size_t index = 0)
    {
        return FindLeaf(m_Tuning, name)->GetValue(index);
    }

    TuningControl m_Tuning;
    CNotes m_Notes;
};

TEST_F(TuningKeysTest, WhilePanelDrawingIsOffOnlyXActs)
{
    *m_Tuning.GetValuePtr("Tuning.EnableDraw") = 0.0f;
    const int row = m_Tuning.GetCursorRow();
    Type({'A', VK_F5, 'I'});
    Press('F', true);
    EXPECT_EQ(m_Tuning.GetCursorRow(), row);
    EXPECT_TRUE(m_Tuning.GetShowDetails());
    EXPECT_EQ(m_Tuning.GetFilterText(), "");

    Press('X');
    EXPECT_EQ(CurrentValue(m_Tuning, "Tuning.EnableDraw"), 1.0f);
    EXPECT_EQ(m_Notes.m_Notes, (std::vector<std::string>{"Tuning.EnableDraw=1.000000"}));
    Press('X');
    EXPECT_EQ(CurrentValue(m_Tuning, "Tuning.EnableDraw"), 0.0f);
}

struct EntryCase {
    const char* name;
    std::vector<int> keys;
    const char* shownBeforeEnter;
    float expected;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name << " typed " << ::testing::PrintToString(c.keys); }

class TuningValueEntryTest : public TuningKeysTest, public ::testing::WithParamInterface<EntryCase> { };

TEST_P(TuningValueEntryTest, TypedTextIsShownThenAppliedByEnter)
{
    const EntryCase& c = GetParam();
    Select(c.name);
    Element(c.name).m_fCurrent = 3.0f;
    Type(c.keys);
    EXPECT_EQ(Element(c.name).GetText(), c.shownBeforeEnter);
    Press(VK_RETURN);
    EXPECT_EQ(Element(c.name).m_fCurrent, c.expected);
    EXPECT_EQ(Element(c.name).m_sEditText, "");
    ASSERT_FALSE(m_Notes.m_Notes.empty()) << "Enter always announces the value";
    EXPECT_EQ(m_Notes.m_Notes.back(), std::string(c.name) + "=" + std::to_string(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TuningValueEntryTest,
    ::testing::Values(EntryCase{"Edit.F", {'1', '2', VK_OEM_PERIOD, '5'}, "12.5", 12.5f},
                      EntryCase{"Edit.Small", {'1', '2', VK_OEM_PERIOD, '5'}, "12.5", 10.0f}, // bounded
                      EntryCase{"Edit.F", {VK_SUBTRACT, '4'}, "-4", -4.0f},
                      EntryCase{"Edit.F", {VK_OEM_MINUS, '4', VK_OEM_PERIOD}, "-4.", -4.0f},
                      EntryCase{"Edit.F", {VK_SUBTRACT}, "-", 3.0f}, // not a number: unchanged
                      EntryCase{"Edit.F", {'1', VK_OEM_PERIOD, '5', VK_OEM_PERIOD, '3'}, "1.5.3", 1.5f},
                      EntryCase{"Edit.I", {'7', VK_OEM_PERIOD, '9'}, "7.9", 7.9f},
                      EntryCase{"Edit.F", {}, "3.0000000000", 3.0f}));

TEST_F(TuningKeysTest, EnteringANumberLeavesTheLabelDisplay)
{
    Select("Edit.Mode");
    ASSERT_TRUE(Element("Edit.Mode").m_bShowsLabel);
    Type({'3', VK_RETURN});
    EXPECT_FALSE(Element("Edit.Mode").m_bShowsLabel);
    EXPECT_EQ(Element("Edit.Mode").GetText(), "3.0000000000");
}

TEST_F(TuningKeysTest, WAndSStepByTheStepThatDAndEChange)
{
    Select("Edit.F");
    Press('W');
    EXPECT_FLOAT_EQ(Element("Edit.F").m_fCurrent, 0.01f);
    Press('D');
    Press('W');
    EXPECT_FLOAT_EQ(Element("Edit.F").m_fCurrent, 0.011f);
    Press('E');
    Press('S');
    EXPECT_FLOAT_EQ(Element("Edit.F").m_fCurrent, 0.001f);
    EXPECT_EQ(m_Notes.m_Notes.size(), 3u) << "each step is announced; step changes are not";

    Select("Edit.I");
    Press('D');
    EXPECT_EQ(FindLeaf(m_Tuning, "Edit.I")->GetDesc().m_nStepExp, 0);
    Press('S');
    EXPECT_EQ(Element("Edit.I").m_fCurrent, 4.0f);
}

TEST_F(TuningKeysTest, WOnALabelMovesToTheNextLabelAndWraps)
{
    Select("Edit.Mode");
    Press('W');
    EXPECT_EQ(Element("Edit.Mode").GetText(), "LINEAR");
    Press('W');
    EXPECT_EQ(Element("Edit.Mode").GetText(), "NONE");
    Press('S');
    EXPECT_EQ(Element("Edit.Mode").GetText(), "LINEAR");
}

TEST_F(TuningKeysTest, NSwitchesBetweenLabelAndNumberOnlyWithLabels)
{
    Select("Edit.Mode");
    Press('N');
    EXPECT_EQ(Element("Edit.Mode").GetText(), "1.0000000000");
    Press('N');
    EXPECT_EQ(Element("Edit.Mode").GetText(), "EXP");

    Select("Edit.F");
    Press('N');
    EXPECT_FALSE(Element("Edit.F").m_bShowsLabel);
    EXPECT_EQ(m_Notes.m_Notes.size(), 3u);
}

TEST_F(TuningKeysTest, TabOpensBranchesAndVectorsButNotScalars)
{
    Select("Edit.F");
    const int rows = m_Tuning.GetRoot().CountLines();
    Press(VK_TAB);
    EXPECT_EQ(m_Tuning.GetRoot().CountLines(), rows);

    Select("Edit.V", -1);
    Press(VK_TAB);
    EXPECT_EQ(m_Tuning.GetRoot().CountLines(), rows + 1);
    Press(VK_TAB);
    EXPECT_EQ(m_Tuning.GetRoot().CountLines(), rows);

    Select("Edit");
    Press(VK_TAB);
    EXPECT_FALSE(m_Tuning.GetRoot().FindBranch("Edit")->IsExpanded());
}

TEST_F(TuningKeysTest, NumericPadPlusInsertsIntoAnOpenVectorOnly)
{
    Select("Edit.V", -1);
    Press(VK_ADD);
    EXPECT_EQ(FindLeaf(m_Tuning, "Edit.V")->GetValueCount(), 1u) << "a closed vector takes nothing";

    Press(VK_TAB);
    const int row = m_Tuning.GetCursorRow();
    Press(VK_ADD);
    TuningControl::CLeaf* pVector = FindLeaf(m_Tuning, "Edit.V");
    ASSERT_EQ(pVector->GetValueCount(), 2u);
    EXPECT_EQ(pVector->GetValue(0).m_fCurrent, 0.0f);
    EXPECT_EQ(pVector->GetValue(1).m_fCurrent, 7.0f);
    EXPECT_EQ(m_Tuning.GetCursorRow(), row + 1);
    EXPECT_EQ(m_Tuning.GetCurrentLine().m_nIndex, 0) << "on the new element";
    EXPECT_EQ(m_Notes.m_Notes, (std::vector<std::string>{"Edit.V=0.000000"}));
}

TEST_F(TuningKeysTest, ShiftDeleteErasesElementsAndHidesTheRest)
{
    FindLeaf(m_Tuning, "Edit.V")->SetExpanded(true);
    Select("Edit.V", 0);
    Press(VK_DELETE, false, true);
    EXPECT_EQ(FindLeaf(m_Tuning, "Edit.V")->GetValueCount(), 1u);
    EXPECT_EQ(m_Notes.m_Notes, (std::vector<std::string>{"Edit.V=7.000000"})) << "announced even so";

    FindLeaf(m_Tuning, "Edit.W")->SetExpanded(true);
    Select("Edit.W", 0);
    Press(VK_DELETE, false, true);
    EXPECT_EQ(FindLeaf(m_Tuning, "Edit.W")->GetValueCount(), 1u);
    EXPECT_EQ(Element("Edit.W").m_fCurrent, 2.0f);

    Select("Edit.F");
    Press(VK_DELETE, false, true);
    EXPECT_TRUE(FindLeaf(m_Tuning, "Edit.F")->IsHidden());
    EXPECT_EQ(m_Tuning.GetCurrentLine().m_sPath, "Edit.Small") << "the cursor stands on the following row";

    Select("Edit");
    const int row = m_Tuning.GetCursorRow();
    Press(VK_DELETE, false, true);
    EXPECT_TRUE(FindLeaf(m_Tuning, "Edit.Mode")->IsHidden());
    EXPECT_EQ(m_Tuning.GetCursorRow(), row);
    EXPECT_EQ(m_Tuning.GetCurrentLine().m_sPath, "Fog") << "the hidden branch takes no row";

    Press('W', false, true);
    EXPECT_EQ(m_Notes.m_Notes.size(), 2u) << "Shift with any other key does nothing";
}

TEST_F(TuningKeysTest, ControlTypesTheFilterAndBackspaceOrDeleteUndoIt)
{
    Select("Fog.Density");
    const int row = m_Tuning.GetCursorRow();
    Press('F', true);
    Press('O', true);
    Press('G', true);
    EXPECT_EQ(m_Tuning.GetFilterText(), "FOG");
    EXPECT_FALSE(FindLeaf(m_Tuning, "Edit.F")->IsShown());
    EXPECT_TRUE(FindLeaf(m_Tuning, "Fog.Color")->IsShown());
    EXPECT_EQ(m_Tuning.GetCursorRow(), std::min(row, m_Tuning.GetRoot().CountLines() - 1))
        << "typing keeps the row number";

    Select("Fog.Density");
    Press(VK_BACK);
    EXPECT_EQ(m_Tuning.GetFilterText(), "FO");
    EXPECT_EQ(m_Tuning.GetCurrentLine().m_sPath, "Fog.Density") << "the cursor stays on its node";

    Press(VK_DELETE);
    EXPECT_EQ(m_Tuning.GetFilterText(), "");
    EXPECT_TRUE(FindLeaf(m_Tuning, "Edit.F")->IsShown());
    EXPECT_EQ(m_Tuning.GetCurrentLine().m_sPath, "Fog.Density");
}

TEST_F(TuningKeysTest, ControlTakesLetterAndDigitCodesPeriodAndMinus)
{
    for (int key : std::vector<int>{'A', '7', VK_OEM_PERIOD, VK_OEM_MINUS, 'b', VK_TAB, VK_F5, VK_ADD})
        Press(key, true);
    // Codes in the lower-case range (numeric pad, function keys) read as small letters.
    EXPECT_EQ(m_Tuning.GetFilterText(), "A7._btk");
}

TEST_F(TuningKeysTest, F5AndF6OpenAndCloseEverything)
{
    Press('A');
    Press(VK_F5);
    EXPECT_EQ(m_Tuning.GetCursorRow(), 0);
    EXPECT_TRUE(m_Tuning.GetRoot().FindBranch("Fog")->IsExpanded());
    EXPECT_TRUE(FindLeaf(m_Tuning, "Edit.W")->IsExpanded());
    const int open = m_Tuning.GetRoot().CountLines();

    Press(VK_F6);
    EXPECT_FALSE(m_Tuning.GetRoot().FindBranch("Edit")->IsExpanded());
    EXPECT_TRUE(m_Tuning.GetRoot().IsExpanded()) << "the root's own flag stays";
    EXPECT_EQ(m_Tuning.GetRoot().CountLines(), 4);
    EXPECT_GT(open, 4);
}

TEST_F(TuningKeysTest, QAndAMoveTheCursorAndIAndZSwitchFlags)
{
    Press('A');
    Press('A');
    EXPECT_EQ(m_Tuning.GetCursorRow(), 2);
    Press('Q');
    EXPECT_EQ(m_Tuning.GetCursorRow(), 1);

    Press('I');
    EXPECT_FALSE(m_Tuning.GetShowDetails());
    Press('Z');
    EXPECT_EQ(CurrentValue(m_Tuning, "Tuning.EnableBackground"), 1.0f);
    EXPECT_TRUE(m_Notes.m_Notes.empty()) << "Z announces nothing";
}

TEST_F(TuningKeysTest, KeysThatNeedAnElementDoNothingOnABranch)
{
    Select("Edit");
    Type({'1', VK_RETURN, 'W', 'S', 'N', VK_SUBTRACT, VK_OEM_PERIOD, 'D', 'E', VK_ADD, 0, 300, -5});
    EXPECT_TRUE(m_Notes.m_Notes.empty());
    EXPECT_EQ(m_Tuning.GetCurrentLine().m_sPath, "Edit");
}

} // namespace

// The one-argument form reads Control and Shift from the input layer, fed as the
// application feeds it: with the window system's key events.
TEST_F(TuningKeysTest, KeyFormWithoutModifiersReadsThemFromTheInputLayer)
{
    auto key = [](Uint32 type, SDL_Keycode code) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.sym = code;
        DInputHandleSdlEvent(event);
    };
    DInput::Reset();
    Select("Fog.Density");
    key(SDL_KEYDOWN, SDLK_RCTRL);
    for (int code : {'F', 'O', 'G'})
        m_Tuning.OnKeyDown(code);
    key(SDL_KEYUP, SDLK_RCTRL);
    EXPECT_EQ(m_Tuning.GetFilterText(), "FOG") << "Control held: the letters type the filter";
    m_Tuning.OnKeyDown(VK_BACK);
    EXPECT_EQ(m_Tuning.GetFilterText(), "FO") << "Control released: Backspace takes the last letter";
    m_Tuning.OnKeyDown(VK_DELETE);

    Select("Edit.F");
    key(SDL_KEYDOWN, SDLK_LSHIFT);
    m_Tuning.OnKeyDown('W');
    EXPECT_TRUE(m_Notes.m_Notes.empty()) << "Shift held: W does nothing";
    m_Tuning.OnKeyDown(VK_DELETE);
    key(SDL_KEYUP, SDLK_LSHIFT);
    EXPECT_TRUE(FindLeaf(m_Tuning, "Edit.F")->IsHidden()) << "Shift with Delete hides";

    Select("Edit.Small");
    m_Tuning.OnKeyDown('W');
    EXPECT_EQ(m_Notes.m_Notes, (std::vector<std::string>{"Edit.Small=1.000000"})) << "no modifier: W steps";
    DInput::Reset();
}
