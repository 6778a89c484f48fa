// The DXUtil utilities: angle wrap, the breadth-first object tree, text
// copies and conversions, typed registry values and the program starter.
#include "DxDiagVideoMemory.h"
#include "EngineUtilities.h"
#include "ProgramStarter.h"

#include "RegistryFolder.h"

#include "Graphics/Material.h"
#include "Scene/Object.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

TEST(EngineUtilitiesTest, WrapAngleBringsAnglesIntoOneTurn)
{
    const float twoPi = 6.2831855f;
    const struct {
        float angle, expected;
    } cases[] = {
        {-0.5f, twoPi - 0.5f}, {7.0f, 7.0f - twoPi},          {0.0f, 0.0f},
        {1.0f, 1.0f},          {-twoPi - 1.0f, twoPi - 1.0f}, {3 * twoPi + 0.25f, 0.25f},
    };
    for (const auto& c : cases) {
        const float wrapped = DXUtil::WrapAngle(c.angle);
        EXPECT_NEAR(c.expected, wrapped, 1e-5f) << c.angle;
        EXPECT_GE(wrapped, 0.0f);
        EXPECT_LT(wrapped, twoPi);
    }
}

TEST(EngineUtilitiesTest, ObjectTreeIsCollectedBreadthFirst)
{
    Object root("Root"), first("First"), second("Second"), grandchild("Grandchild"), other("Other");
    root.AddChild(&first);
    root.AddChild(&second);
    first.AddChild(&grandchild);

    std::vector<Object*> objects;
    EXPECT_EQ(4u, DXUtil::CollectObjectTree(&root, objects));
    std::vector<std::string> names;
    for (const Object* object : objects)
        names.push_back(object->m_sName);
    EXPECT_EQ((std::vector<std::string>{"Root", "First", "Second", "Grandchild"}), names);

    // Elements already there are walked too.
    std::vector<Object*> more = {&first};
    EXPECT_EQ(3u, DXUtil::CollectObjectTree(&other, more));
    EXPECT_EQ(&other, more[1]);
    EXPECT_EQ(&grandchild, more[2]);
}

TEST(EngineUtilitiesTest, BlankMaterialHasNoLightingColours)
{
    std::unique_ptr<Material> material(DXUtil::CreateBlankMaterial());
    EXPECT_EQ(0.0f, material->m_D3DMaterial.Diffuse.r);
    EXPECT_EQ(0.0f, material->m_D3DMaterial.Ambient.a);
    EXPECT_EQ(0.0f, material->m_D3DMaterial.Power);
}

TEST(EngineUtilitiesTest, CopiesAndConversionsAlwaysTerminate)
{
    const struct {
        const char* source;
        int size;
        const char* expected;
    } cases[] = {
        {"landscape", -1, "landscape"}, {"landscape", 20, "landscape"}, {"landscape", 9, "landscap"},
        {"landscape", 4, "lan"},        {"landscape", 1, ""},
    };
    for (const auto& c : cases) {
        char copy[32];
        std::memset(copy, 'x', sizeof(copy));
        DXUtil::CopyAnsi(copy, c.source, c.size);
        EXPECT_STREQ(c.expected, copy) << c.size;

        WCHAR wide[32];
        std::memset(wide, 0x55, sizeof(wide));
        DXUtil::AnsiToWide(wide, c.source, c.size);
        char back[32];
        std::memset(back, 'x', sizeof(back));
        DXUtil::WideToAnsi(back, wide, -1);
        EXPECT_STREQ(c.expected, back) << c.size;
    }
    char untouched[4] = "abc";
    DXUtil::CopyAnsi(untouched, "zzz", 0);
    DXUtil::CopyAnsi(untouched, nullptr, 4);
    EXPECT_STREQ("abc", untouched);

    // Code page 1252 on both sides: e acute is 0xE9.
    WCHAR wide[8];
    DXUtil::AnsiToWide(wide, "caf\xE9", 8);
    EXPECT_EQ(L'\u00E9', wide[3]);
}

class RegistryValuesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseTemporaryRegistry();
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ExtrasTest", 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &m_hKey, nullptr));
    }
    void TearDown() override
    {
        RegCloseKey(m_hKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\ExtrasTest");
    }
    HKEY m_hKey = nullptr;
};

TEST_F(RegistryValuesTest, TypedValuesRoundTripAndDefaultsFillTheGaps)
{
    EXPECT_EQ(S_OK, DXUtil::WriteStringValue(m_hKey, "Text", "meadow"));
    EXPECT_EQ(S_OK, DXUtil::WriteDwordValue(m_hKey, "Number", 1234));
    EXPECT_EQ(S_OK, DXUtil::WriteBoolValue(m_hKey, "Switch", TRUE));
    const GUID guid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(S_OK, DXUtil::WriteGuidValue(m_hKey, "Id", guid));

    char text[16];
    DWORD size = sizeof(text);
    DXUtil::ReadStringValue(m_hKey, "Text", text, &size, "none");
    EXPECT_STREQ("meadow", text);
    size = sizeof(text);
    DXUtil::ReadStringValue(m_hKey, "Missing", text, &size, "none");
    EXPECT_STREQ("none", text);
    char small[4];
    size = sizeof(small);
    DXUtil::ReadStringValue(m_hKey, "Missing", small, &size, "a longer default");
    EXPECT_STREQ("a l", small);

    DWORD number = 0;
    DXUtil::ReadDwordValue(m_hKey, "Number", &number, 7);
    EXPECT_EQ(1234u, number);
    DXUtil::ReadDwordValue(m_hKey, "Missing", &number, 7);
    EXPECT_EQ(7u, number);
    BOOL flag = FALSE;
    DXUtil::ReadBoolValue(m_hKey, "Switch", &flag, FALSE);
    EXPECT_EQ(TRUE, flag);
    GUID read = {};
    DXUtil::ReadGuidValue(m_hKey, "Id", &read, GUID{});
    EXPECT_EQ(0, std::memcmp(&guid, &read, sizeof(GUID)));
    DXUtil::ReadGuidValue(m_hKey, "Missing", &read, GUID{});
    EXPECT_EQ(0u, read.Data1);
}

class ProgramStarterTest : public ::testing::Test {
protected:
    void SetUp() override { UseTemporaryRegistry(); }
    void TearDown() override { SetSecure(nullptr); }
    static void SetSecure(const char* value)
    {
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &key, nullptr));
        if (value)
            RegSetValueExA(key, "ScreenSaverIsSecure", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                           DWORD(std::strlen(value) + 1));
        else
            RegDeleteValueA(key, "ScreenSaverIsSecure");
        RegCloseKey(key);
    }
    static bool AppearsSoon(const std::string& path)
    {
        for (int i = 0; i < 100 && !std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return std::filesystem::exists(path);
    }
    TempFolder m_Folder{"starter"};
};

TEST_F(ProgramStarterTest, StartsProgramsWithTheirParameters)
{
    const std::string target = m_Folder / "started file";
    EXPECT_TRUE(DXUtil::StartProgram("/usr/bin/touch", "\"" + target + "\"", false));
    EXPECT_TRUE(AppearsSoon(target));
    const std::string shellTarget = m_Folder / "through the shell";
    EXPECT_TRUE(DXUtil::StartProgram("/usr/bin/touch", "\"" + shellTarget + "\"", true));
    EXPECT_TRUE(AppearsSoon(shellTarget));
    EXPECT_FALSE(DXUtil::StartProgram(m_Folder / "no such program", "", false));
    EXPECT_FALSE(DXUtil::StartProgram("", "", false));
}

TEST_F(ProgramStarterTest, NothingStartsWhileTheScreenIsLocked)
{
    SetSecure("1");
    const std::string target = m_Folder / "locked";
    EXPECT_FALSE(DXUtil::StartProgram("/usr/bin/touch", target, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(target));

    SetSecure("0");
    EXPECT_TRUE(DXUtil::StartProgram("/usr/bin/touch", target, false));
    EXPECT_TRUE(AppearsSoon(target));
}

TEST(CommandLineTest, QuotesGroupWords)
{
    EXPECT_EQ((std::vector<std::string>{"/w", "a b", "c"}), DXUtil::SplitCommandLine(" /w \"a b\"  c "));
    EXPECT_EQ((std::vector<std::string>{""}), DXUtil::SplitCommandLine("\"\""));
    EXPECT_TRUE(DXUtil::SplitCommandLine("   ").empty());
}

TEST(EngineUtilitiesTest, GeoIdsComeFromTheLocaleTerritory)
{
    const struct {
        const char* lang;
        int geoId;
        bool check;
    } cases[] = {
        {"en_US.UTF-8", 244, false},
        {"en_BZ", 24, false},
        {"de_DE.UTF-8@euro", 0, true},
        {"C", 0, true},
    };
    unsetenv("LC_ALL");
    unsetenv("LC_ADDRESS");
    for (const auto& c : cases) {
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(c.geoId, DXUtil::GetUserGeoId()) << c.lang;
        EXPECT_EQ(c.check, DXUtil::CheckUserGeoId()) << c.lang;
    }
}

} // namespace

namespace {

TEST(EngineUtilitiesTest, TheCLocaleCountsHoursToTwentyFour)
{
    setenv("LC_ALL", "C", 1);
    EXPECT_TRUE(DXUtil::Uses24HourClock());
    unsetenv("LC_ALL");
}

TEST(DxDiagVideoMemory, CountsFitThirtyTwoBitsWithoutWrapping)
{
    const struct {
        std::uint64_t bytes;
        DWORD expected;
    } cases[] = {
        {0, 0},
        {512ull << 20, 536870912u},
        {4095ull << 20, 0xFFF00000u},
        // 4 GiB and more would carry out of 32 bits and read as nearly nothing.
        {4096ull << 20, 0xFFFFFFFFu},
        {24ull << 30, 0xFFFFFFFFu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VideoMemoryToDword(c.bytes), c.expected) << c.bytes;

    DWORD bytes = 7;
    const HRESULT result = GetVideoMemoryViaDxDiag(nullptr, &bytes);
    EXPECT_EQ(result == S_OK, bytes != 0) << "a success always has a count, a failure leaves 0";
}

} // namespace
