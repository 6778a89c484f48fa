#include "GermanLocale.h"
#include "RegistryFolder.h"

#include "Utils/Log.h"
#include "Utils/RegistryHelpers.h"
#include "Utils/SettingsTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const char ProductKey[] = "Software\\Tarnwick\\Quellmoor 3D Screensaver";

class SettingsTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseTemporaryRegistry();
        m_sKey = std::string(ProductKey) + "\\" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    void SetRaw(const std::string& name, DWORD type, const std::string& data, const std::string& subkey = "")
    {
        HKEY key;
        const std::string path = subkey.empty() ? m_sKey : m_sKey + "\\" + subkey;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                 static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    std::string Raw(const std::string& name, const std::string& subkey = "")
    {
        std::string value = "<missing>";
        DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, subkey.empty() ? m_sKey : m_sKey + "\\" + subkey, name, value,
                                   true);
        return value;
    }

    std::string m_sKey;
};

TEST(CSettingsTree, GetCreatesMissingNamesOnTheWay)
{
    CSettingsTree tree;
    CSettingsValue& value = tree.Get("Quality");
    EXPECT_EQ(value.m_iType, CSettingsValue::TypeUnset);
    EXPECT_TRUE(tree.Exists("Quality", CSettingsValue::TypeUnset));
    EXPECT_FALSE(tree.Exists("Quality", CSettingsValue::TypeInt));
    EXPECT_FALSE(tree.Exists("Missing", CSettingsValue::TypeUnset));
    EXPECT_FALSE(tree.Exists("Missing", CSettingsValue::TypeUnset));

    tree.Get("Display/Monitor0/Width") = CSettingsValue(1024);
    EXPECT_TRUE(tree.Exists("Display", CSettingsValue::TypeSubtree));
    EXPECT_TRUE(tree.Exists("Display/Monitor0", CSettingsValue::TypeSubtree));
    EXPECT_TRUE(tree.Exists("Display/Monitor0/Width", CSettingsValue::TypeInt));
    EXPECT_EQ(tree.Get("Display/Monitor0/Width").GetInt(), 1024);
    EXPECT_FALSE(tree.Exists("Quality/Below", CSettingsValue::TypeUnset));
    EXPECT_THROW(tree.Get("Display/Monitor0/Width/Below"), Node::KeyNotFound);

    // Names are case-sensitive.
    tree.Get("quality") = CSettingsValue(std::string("low"));
    EXPECT_EQ(tree.m_Entries.count("Quality") + tree.m_Entries.count("quality"), 2u);
}

TEST(CSettingsTree, FallbackIsTakenOnlyForAnUnsetValue)
{
    CSettingsTree tree;
    tree.Get("ModeWidth") = CSettingsValue(800);
    EXPECT_EQ(tree.GetWithFallback("ModeWidth1", "ModeWidth").GetInt(), 800);
    EXPECT_TRUE(tree.Exists("ModeWidth1", CSettingsValue::TypeUnset));
    tree.Get("ModeWidth1") = CSettingsValue(1920);
    EXPECT_EQ(tree.GetWithFallback("ModeWidth1", "ModeWidth").GetInt(), 1920);

    CSettingsValue& fallback = tree.GetWithFallback("ModeHeight1", "ModeHeight");
    EXPECT_EQ(fallback.m_iType, CSettingsValue::TypeUnset);
    EXPECT_TRUE(tree.Exists("ModeHeight", CSettingsValue::TypeUnset));
}

TEST(CSettingsValue, CopiesOwnTheirSubtree)
{
    CSettingsTree tree;
    tree.Get("Sub/Value") = CSettingsValue(1);
    {
        CSettingsValue copy = tree.Get("Sub");
        ASSERT_NE(copy.m_pSubtree, nullptr);
        EXPECT_NE(copy.m_pSubtree.get(), tree.Get("Sub").m_pSubtree.get());
        copy.m_pSubtree->Get("Value") = CSettingsValue(2);
        CSettingsValue assigned;
        assigned = copy;
        EXPECT_EQ(assigned.m_pSubtree->Get("Value").GetInt(), 2);
    }
    EXPECT_EQ(tree.Get("Sub/Value").GetInt(), 1);

    CSettingsTree copyOfTree = tree;
    tree.Get("Sub") = CSettingsValue(5);
    EXPECT_EQ(copyOfTree.Get("Sub/Value").GetInt(), 1);

    // A node may be replaced by a node of its own subtree.
    tree.Get("Outer/Inner/Leaf") = CSettingsValue(std::string("kept"));
    tree.Get("Outer") = tree.Get("Outer/Inner");
    EXPECT_EQ(tree.Get("Outer/Leaf").m_sValue, "kept");
    tree.Get("Outer") = std::move(tree.Get("Outer/Leaf"));
    EXPECT_EQ(tree.Get("Outer").m_sValue, "kept");

    EXPECT_EQ(CSettingsValue(2.5f).m_iType, CSettingsValue::TypeFloat);
    EXPECT_EQ(CSettingsValue(2.5f).GetInt(), 0);
    EXPECT_EQ(CSettingsValue(std::string("de")).m_sValue, "de");
}

TEST_F(SettingsTreeTest, RoundTripsThroughTheRegistry)
{
    CSettingsTree written;
    written.Get("Volume") = CSettingsValue(0.5f);
    written.Get("Quality") = CSettingsValue(7);
    written.Get("Language") = CSettingsValue(std::string("de"));
    written.Get("Never set");
    written.Get("Monitors/Monitor1/ModeWidth") = CSettingsValue(1280);
    written.Get("Monitors/Name") = CSettingsValue(std::string("Left screen"));
    ASSERT_TRUE(written.WriteSettingsTree(HKEY_LOCAL_MACHINE, m_sKey));

    EXPECT_EQ(Raw("Volume"), "1: 0.500000");
    EXPECT_EQ(Raw("Quality"), "2: 7");
    EXPECT_EQ(Raw("Language"), "3: de");
    EXPECT_EQ(Raw("Never set"), "<missing>");
    EXPECT_EQ(Raw("ModeWidth", "Monitors\\Monitor1"), "2: 1280");

    CSettingsTree read;
    read.Get("Default") = CSettingsValue(3);
    ASSERT_TRUE(read.ReadRegistry(HKEY_LOCAL_MACHINE, m_sKey));
    EXPECT_FLOAT_EQ(read.Get("Volume").m_fValue, 0.5f);
    EXPECT_TRUE(read.Exists("Volume", CSettingsValue::TypeFloat));
    EXPECT_EQ(read.Get("Quality").GetInt(), 7);
    EXPECT_EQ(read.Get("Language").m_sValue, "de");
    EXPECT_EQ(read.Get("Monitors/Monitor1/ModeWidth").GetInt(), 1280);
    EXPECT_EQ(read.Get("Monitors/Name").m_sValue, "Left screen");
    EXPECT_EQ(read.Get("Default").GetInt(), 3);
    EXPECT_FALSE(read.Exists("Never set", CSettingsValue::TypeUnset));
}

TEST_F(SettingsTreeTest, ReadsOnlyTypedTexts)
{
    struct RawValue {
        const char* name;
        DWORD type;
        std::string data;
    };
    const RawValue values[] = {
        {"Hex", REG_SZ, "2: 0x10"},
        {"Octal", REG_SZ, "2: 010"},
        {"Negative", REG_SZ, "2: -42"},
        {"Huge", REG_SZ, "2: 99999999999999"},
        {"NotANumber", REG_SZ, "2: many"},
        {"Float", REG_SZ, "1: 2.25"},
        {"NoText", REG_SZ, "1: "},
        {"Tabbed", REG_SZ, "3: a\tb"},
        {"WithTerminator", REG_SZ, std::string("3: text\0", 8)},
        {"EmptyText", REG_SZ, "3: "},
        {"Dword", REG_DWORD, std::string("\x07\x00\x00\x00", 4)},
        {"Plain", REG_SZ, "just text"},
        {"TypeFour", REG_SZ, "4: 5"},
        {"TooLong", REG_SZ, "3: " + std::string(3000, 'x')},
        {"Binary", REG_BINARY, "2: 12"},
    };
    for (const RawValue& value : values)
        SetRaw(value.name, value.type, value.data);
    SetRaw("Deep", REG_SZ, "2: 3", "Level1\\Level2");

    CSettingsTree tree;
    tree.Get("Plain") = CSettingsValue(std::string("default"));
    tree.Get("Level1") = CSettingsValue(1);
    ASSERT_TRUE(tree.ReadRegistry(HKEY_LOCAL_MACHINE, m_sKey));

    EXPECT_EQ(tree.Get("Hex").GetInt(), 16);
    EXPECT_EQ(tree.Get("Octal").GetInt(), 8);
    EXPECT_EQ(tree.Get("Negative").GetInt(), -42);
    EXPECT_EQ(tree.Get("Huge").GetInt(), 2147483647);
    EXPECT_TRUE(tree.Exists("NotANumber", CSettingsValue::TypeInt));
    EXPECT_EQ(tree.Get("NotANumber").GetInt(), 0);
    EXPECT_FLOAT_EQ(tree.Get("Float").m_fValue, 2.25f);
    EXPECT_TRUE(tree.Exists("NoText", CSettingsValue::TypeFloat));
    EXPECT_EQ(tree.Get("Tabbed").m_sValue, "a");
    EXPECT_EQ(tree.Get("WithTerminator").m_sValue, "text");
    EXPECT_TRUE(tree.Exists("EmptyText", CSettingsValue::TypeString));
    EXPECT_EQ(tree.Get("EmptyText").m_sValue, "");
    EXPECT_EQ(tree.Get("Binary").GetInt(), 12);
    for (const char* skipped : {"Dword", "TypeFour", "TooLong"})
        EXPECT_FALSE(tree.Exists(skipped, CSettingsValue::TypeString) || tree.Exists(skipped, CSettingsValue::TypeInt))
            << skipped;
    EXPECT_EQ(tree.Get("Plain").m_sValue, "default");
    // A subkey replaces a plain value of its name.
    EXPECT_EQ(tree.Get("Level1/Level2/Deep").GetInt(), 3);
}

TEST_F(SettingsTreeTest, EmptyTextsClearAndUnsetValuesLeaveTheRegistryAlone)
{
    SetRaw("Playlist", REG_SZ, "3: old.ogg");
    CSettingsTree tree;
    tree.Get("Playlist") = CSettingsValue(std::string());
    tree.Get("Unset");
    ASSERT_TRUE(tree.WriteSettingsTree(HKEY_LOCAL_MACHINE, m_sKey));
    EXPECT_EQ(Raw("Playlist"), "3: ");
    EXPECT_EQ(Raw("Unset"), "<missing>");
    CSettingsTree read;
    read.Get("Playlist") = CSettingsValue(std::string("stale.ogg"));
    ASSERT_TRUE(read.ReadRegistry(HKEY_LOCAL_MACHINE, m_sKey));
    ASSERT_TRUE(read.Exists("Playlist", CSettingsValue::TypeString));
    EXPECT_EQ(read.Get("Playlist").m_sValue, "");

    CSettingsTree missing;
    missing.Get("Kept") = CSettingsValue(1);
    EXPECT_FALSE(missing.ReadRegistry(HKEY_LOCAL_MACHINE, m_sKey + "\\Missing"));
    EXPECT_EQ(missing.m_Entries.size(), 1u);
}

TEST_F(SettingsTreeTest, NumbersKeepTheirPointUnderAGermanLocale)
{
    const GermanLocale german;
    ASSERT_TRUE(german.IsActive());
    CSettingsTree tree;
    tree.Get("Brightness") = CSettingsValue(0.5f);
    ASSERT_TRUE(tree.WriteSettingsTree(HKEY_LOCAL_MACHINE, m_sKey));
    EXPECT_EQ(Raw("Brightness"), "1: 0.500000");
    SetRaw("Contrast", REG_SZ, "1: 0.75");
    CSettingsTree read;
    ASSERT_TRUE(read.ReadRegistry(HKEY_LOCAL_MACHINE, m_sKey));
    EXPECT_FLOAT_EQ(read.Get("Brightness").m_fValue, 0.5f);
    EXPECT_FLOAT_EQ(read.Get("Contrast").m_fValue, 0.75f);
}

TEST_F(SettingsTreeTest, RegistryStringHelpers)
{
    std::string value = "unchanged";
    EXPECT_EQ(DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, m_sKey, "Missing", value, true), E_FAIL);
    EXPECT_EQ(value, "unchanged");

    EXPECT_EQ(DXUtil::WriteRegistryString(HKEY_LOCAL_MACHINE, m_sKey, "Language", "3: fr", true), S_OK);
    EXPECT_EQ(DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, m_sKey, "Language", value, true), S_OK);
    EXPECT_EQ(value, "3: fr");

    // An empty value and a value of another type leave the output as it was.
    EXPECT_EQ(DXUtil::WriteRegistryString(HKEY_LOCAL_MACHINE, m_sKey, "Empty", "", true), S_OK);
    EXPECT_EQ(DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, m_sKey, "Empty", value, false), S_OK);
    EXPECT_EQ(value, "3: fr");
    SetRaw("Number", REG_DWORD, std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, m_sKey, "Number", value, true), E_FAIL);
    EXPECT_EQ(value, "3: fr");

    EXPECT_EQ(DXUtil::DeleteRegistryValue(m_sKey, "Language"), S_OK);
    EXPECT_EQ(DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, m_sKey, "Language", value, true), E_FAIL);
    EXPECT_EQ(DXUtil::DeleteRegistryValue(m_sKey, "Language"), E_FAIL);
    EXPECT_EQ(DXUtil::DeleteRegistryValue(m_sKey + "\\Missing", "Language"), E_FAIL);
    EXPECT_FALSE(DXUtil::IsWow64());
}

TEST_F(SettingsTreeTest, TwoProcessesWritingTheirTreesAtOnceLoseNothing)
{
    constexpr int Rounds = 20;
    std::vector<pid_t> children;
    for (const char* writer : {"First", "Second"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool ok = true;
            for (int round = 0; round < Rounds && ok; ++round) {
                CSettingsTree tree;
                tree.Get(std::string(writer) + std::to_string(round)) = CSettingsValue(round);
                tree.Get(std::string(writer) + "/Last") = CSettingsValue(round);
                ok = tree.WriteSettingsTree(HKEY_LOCAL_MACHINE, m_sKey);
            }
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    CSettingsTree tree;
    ASSERT_TRUE(tree.ReadRegistry(HKEY_LOCAL_MACHINE, m_sKey));
    for (const char* writer : {"First", "Second"}) {
        for (int round = 0; round < Rounds; ++round)
            EXPECT_EQ(tree.Get(std::string(writer) + std::to_string(round)).GetInt(), round) << writer << round;
        EXPECT_EQ(tree.Get(std::string(writer) + "/Last").GetInt(), Rounds - 1) << writer;
    }
}

TEST_F(SettingsTreeTest, DamagedRegistryFileIsReportedInTheLog)
{
    const TempFolder& folder = UseTemporaryRegistry();
    CSettingsTree tree;
    tree.Get("Value") = CSettingsValue(1);
    ASSERT_TRUE(tree.WriteSettingsTree(HKEY_LOCAL_MACHINE, m_sKey));
    std::ofstream(folder.Path() / "machine.reg", std::ios::binary) << "this is no registry file\n[unclosed";

    CSettingsTree read;
    read.ReadRegistry(HKEY_LOCAL_MACHINE, m_sKey);
    const std::string log = MainLog.GetText();
    EXPECT_NE(log.find("machine.reg\" is damaged"), std::string::npos) << log;
}

} // namespace
