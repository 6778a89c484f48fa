#include "Graphics/LuaMetaText.h"
#include "MemoryStorage.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* source;
    size_t pieces;
    size_t blocks;
    const char* result;
};

class LuaMetaTextTest : public ::testing::Test {
protected:
    CMemoryStorage m_Storage;
    CLuaHost m_Host{&m_Storage};

    CLuaMetaText Make(const std::string& source)
    {
        CLuaMetaText text;
        text.SetHost(&m_Host);
        text.SetSource(source);
        text.Parse();
        return text;
    }
};

TEST_F(LuaMetaTextTest, SplitsAndExpandsTexts)
{
    const SplitCase cases[] = {
        {"a<lua>print(1)</lua>b<lua>print('x', 'y')</lua>", 2, 2, "a1bxy"},
        {"", 0, 0, ""},
        {"no blocks here", 1, 0, "no blocks here"},
        {"<lua>print('only')</lua>", 0, 1, "only"},
        {"<lua>print(1)</lua><lua>print(2)</lua>tail", 1, 2, "12tail"},
        {"x<lua>print('<lua>')</lua>y", 2, 1, "x<lua>y"},
        {"open <lua> never closed", 1, 0, "open <lua> never closed"},
        {"lone </lua> close", 1, 0, "lone </lua> close"},
        {"<LUA>print(1)</LUA>", 1, 0, "<LUA>print(1)</LUA>"},
        {"  \r\n<lua>print('a')</lua>\r\n  ", 2, 1, "  \r\na\r\n  "},
    };
    for (const SplitCase& c : cases) {
        CLuaMetaText text = Make(c.source);
        EXPECT_EQ(text.GetPieces().size(), c.pieces) << c.source;
        EXPECT_EQ(text.GetBlocks().size(), c.blocks) << c.source;
        LuaVariableMap variables;
        text.Update(variables);
        EXPECT_EQ(text.GetResult(), c.result) << c.source;
        EXPECT_TRUE(text.IsUpdated());
    }
}

TEST_F(LuaMetaTextTest, LineEndsBecomeCrLf)
{
    CLuaMetaText text = Make("<lua>print('one\\ntwo\\r\\nthree\\rfour')</lua>");
    LuaVariableMap variables;
    text.Update(variables);
    EXPECT_EQ(text.GetResult(), "one\r\ntwo\r\nthree\rfour");
    EXPECT_EQ(ConvertLineEndsToCrLf("\n"), "\r\n");
}

TEST_F(LuaMetaTextTest, TextWithoutBlocksKeepsTheLuaState)
{
    CLuaMetaText first = Make("<lua>Kept = 'k'</lua>");
    LuaVariableMap variables;
    first.Update(variables);
    lua_State* before = m_Host.GetState();
    CLuaMetaText plain = Make("plain");
    plain.Update(variables);
    EXPECT_EQ(m_Host.GetState(), before);
}

TEST_F(LuaMetaTextTest, FailingBlockIsLoggedAndOthersStillRun)
{
    CLuaMetaText text =
        Make("A<lua>print('x')</lua>B<lua>print('partial') this is not lua</lua>C<lua>print('z')</lua>");
    CLogMark mark;
    LuaVariableMap variables;
    text.Update(variables);
    EXPECT_EQ(text.GetResult(), "AxBCz");
    std::string log = mark.Text();
    EXPECT_EQ(log.rfind("Error CLuaMetaText::Update in block:\nprint('partial') this is not lua\nError message: ", 0),
              0u)
        << log;

    CLuaMetaText runtime = Make("<lua>print('before') error('boom')</lua>");
    runtime.Update(variables);
    EXPECT_EQ(runtime.GetResult(), "before");
}

TEST_F(LuaMetaTextTest, BlocksShareOneStatePerUpdate)
{
    CLuaMetaText text = Make("<lua>function Twice(s) return s .. s end</lua>-<lua>print(Twice('ab'))</lua>");
    LuaVariableMap variables;
    text.Update(variables);
    EXPECT_EQ(text.GetResult(), "-abab");

    // Nothing of the previous update survives.
    CLuaMetaText later = Make("<lua>print(type(Twice))</lua>");
    later.Update(variables);
    EXPECT_EQ(later.GetResult(), "nil");
}

TEST_F(LuaMetaTextTest, MissingVariableIsReportedUntilTheCallerAddsIt)
{
    CLuaMetaText text = Make("<lua>print(Variable.X)</lua>");
    LuaVariableMap variables;
    EXPECT_EQ(text.Update(variables), std::set<std::string>{"X"});
    EXPECT_EQ(text.GetResult(), "0");
    int32_t x = 7;
    variables["X"] = &x;
    EXPECT_TRUE(text.Update(variables).empty());
    EXPECT_EQ(text.GetResult(), "7");
}

TEST_F(LuaMetaTextTest, CopiesKeepEveryPart)
{
    CLuaMetaText text = Make("a<lua>print(2)</lua>");
    LuaVariableMap variables;
    text.Update(variables);
    CLuaMetaText copy = text;
    EXPECT_EQ(copy.GetResult(), "a2");
    EXPECT_EQ(copy.GetHost(), &m_Host);
    EXPECT_TRUE(copy.IsUpdated());
    EXPECT_EQ(copy.GetBlocks().size(), 1u);
}

} // namespace
