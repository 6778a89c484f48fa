#include "Graphics/LuaHost.h"
#include "Graphics/LuaMetaText.h"
#include "MemoryStorage.h"

#include <gtest/gtest.h>

namespace {

class LuaHostTest : public ::testing::Test {
protected:
    CMemoryStorage m_Storage;
    CLuaHost m_Host{&m_Storage};

    // Runs one meta text made of the given blocks and returns its result.
    std::string Run(const std::string& source, LuaVariableMap variables = {})
    {
        CLuaMetaText text;
        text.SetHost(&m_Host);
        text.SetSource(source);
        text.Parse();
        m_Unknown = text.Update(variables);
        return text.GetResult();
    }

    std::set<std::string> m_Unknown;
};

TEST_F(LuaHostTest, PrintJoinsArgumentsWithoutSeparators)
{
    EXPECT_EQ(Run("<lua>print(1.5, 'x')</lua>"), "1.5x");
    EXPECT_EQ(Run("<lua>print()</lua>"), "");
    EXPECT_EQ(Run("<lua>print('a', 1)</lua>"), "a1");
}

TEST_F(LuaHostTest, BadArgumentsRaiseIncorrectArgument)
{
    for (const char* call : {"print({})", "PrintToLog({})", "require({})"}) {
        CLogMark mark;
        Run(std::string("<lua>print('before') ") + call + " print('after')</lua>");
        EXPECT_NE(mark.Text().find("Error message: incorrect argument"), std::string::npos) << call;
    }
}

TEST_F(LuaHostTest, PrintToLogWritesOneLinePerArgument)
{
    LuaScriptName = "MATDIFFMIX_DIFFUSE.XML";
    CLogMark mark;
    Run("<lua></lua><lua></lua><lua>PrintToLog('a', 'b')</lua>");
    EXPECT_EQ(mark.Text(), "MATDIFFMIX_DIFFUSE.XML(2) - a \nMATDIFFMIX_DIFFUSE.XML(2) - b \n");
    LuaScriptName.clear();
}

TEST_F(LuaHostTest, VariableReadsStaticValuesAndReportsMissingNames)
{
    int32_t specular = 16;
    int32_t mix = 3;
    LuaVariableMap variables{{"SpecularPow", &specular}, {"MatDiffMixType", &mix}, {"Null", nullptr}};
    EXPECT_EQ(Run("<lua>print(Variable.SpecularPow, Variable.MatDiffMixType, Variable.Null)</lua>", variables), "1630");
    EXPECT_TRUE(m_Unknown.empty());

    EXPECT_EQ(Run("<lua>print(Variable.Missing, Variable.Missing)</lua>", variables), "00");
    EXPECT_EQ(m_Unknown, std::set<std::string>{"Missing"});
}

TEST_F(LuaHostTest, RequireRunsStorageScriptsOncePerUpdate)
{
    m_Storage.m_Files["UTILS.LUA"] = "Loads = (Loads or 0) + 1\nfunction Fog() return 'fog' end\n";
    std::string source =
        "<lua>require('Utils') require('Utils') print(Fog())</lua><lua>require('Utils') print(Loads)</lua>";
    EXPECT_EQ(Run(source), "fog1");
    EXPECT_EQ(m_Storage.m_Opened.size(), 1u);
    // A fresh state for the next update: it loads again and the count restarts.
    EXPECT_EQ(Run(source), "fog1");
    EXPECT_EQ(m_Storage.m_Opened.size(), 2u);
    EXPECT_TRUE(LuaLoadedPaths.count("Utils.lua"));
    EXPECT_TRUE(LuaLoadedPaths.count("Utils"));
}

TEST_F(LuaHostTest, RequireOfAFullFileNameUsesTheSecondPattern)
{
    m_Storage.m_Files["PHOTOSHOPMATHFP.LUA"] = "function Blend() return 'b' end";
    EXPECT_EQ(Run("<lua>require('PhotoshopMathFP.lua') print(Blend())</lua>"), "b");
    EXPECT_EQ(m_Storage.m_Opened, std::vector<std::string>{"PHOTOSHOPMATHFP.LUA"});
}

TEST_F(LuaHostTest, RequireOfAMissingNameIsSilent)
{
    CLogMark mark;
    EXPECT_EQ(Run("<lua>require('Nothing') print('ok')</lua>"), "ok");
    EXPECT_EQ(mark.Text(), "");
    EXPECT_TRUE(LuaLoadedPaths.count("Nothing.lua"));
    EXPECT_TRUE(LuaLoadedPaths.count("Nothing"));
}

TEST_F(LuaHostTest, BrokenRequiredFileIsLoggedAndTheBlockGoesOn)
{
    m_Storage.m_Files["BROKEN.LUA"] = "Defined = 'yes' error('stop')";
    CLogMark mark;
    EXPECT_EQ(Run("<lua>require('Broken') print(Defined)</lua>"), "yes");
    EXPECT_EQ(mark.Text(), "Error LoadLuaLibraries in file 'BROKEN.LUA' = 1 \n");
}

// A script from content that never ends is stopped; the next block runs, and
// a required file that never ends leaves its caller going on.
TEST_F(LuaHostTest, AScriptThatRunsTooLongIsStopped)
{
    m_Storage.m_Files["LOOP.LUA"] = "Loaded = 'yes' while true do end";
    CLogMark mark;
    EXPECT_EQ(Run("<lua>print('a') while true do end</lua><lua>require('Loop') print(Loaded)</lua>"), "ayes");
    const std::string log = mark.Text();
    EXPECT_NE(log.find("Error message: script stopped: it ran more than 100 million instructions\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Error LoadLuaLibraries in file 'LOOP.LUA' = 1 \n"), std::string::npos) << log;

    // Catching the stop does not keep a script going.
    EXPECT_EQ(Run("<lua>while true do pcall(function() while true do end end) end</lua><lua>print('c')</lua>"), "c");
    EXPECT_EQ(Run("<lua>local ok, e = pcall(error, 'x', 0) print(tostring(ok), e)</lua>"), "falsex");
}

// Content scripts get no access to the operating system.
TEST_F(LuaHostTest, ScriptsSeeOnlyTheSafeLibraries)
{
    const char* absent[] = {"io",        "package",   "debug",     "jit",        "ffi",
                            "dofile",    "loadfile",  "load",      "loadstring", "os.execute",
                            "os.remove", "os.rename", "os.getenv", "os.exit",    "os.tmpname"};
    for (const char* name : absent) {
        std::string code = std::string("<lua>local ok, v = pcall(function() return ") + name +
                           " end) print(tostring(ok and v == nil))</lua>";
        EXPECT_EQ(Run(code), "true") << name;
    }
    EXPECT_EQ(Run("<lua>print(type(os.clock), type(os.time), type(os.date), type(string.format), type(math.sin), "
                  "type(table.concat), type(coroutine.create))</lua>"),
              "functionfunctionfunctionfunctionfunctionfunctionfunction");
}

TEST_F(LuaHostTest, BinaryChunksAreRefused)
{
    m_Storage.m_Files["BYTES.LUA"] = "\x1bLJ\x02";
    CLogMark mark;
    Run("<lua>require('Bytes')</lua>");
    EXPECT_EQ(mark.Text(), "Error LoadLuaLibraries in file 'BYTES.LUA' = 1 \n");
}

TEST_F(LuaHostTest, VariableTableAndIndexFunctionAreGlobals)
{
    EXPECT_EQ(Run("<lua>print(type(Variable), type(__variable_index), type(PrintToLog), type(require))</lua>"),
              "tablefunctionfunctionfunction");
}

} // namespace
