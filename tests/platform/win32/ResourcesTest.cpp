#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string FixtureText(const char* name)
{
    std::ifstream file(std::string(std::getenv("QUELLMOOR_SOURCE_DIR")) + "/tests/platform/win32/fixtures/" + name,
                       std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string ResourceText(HRSRC resource)
{
    HGLOBAL loaded = LoadResource(nullptr, resource);
    const auto* bytes = static_cast<const char*>(LockResource(loaded));
    return std::string(bytes, SizeofResource(nullptr, resource));
}

std::string IdText(LPCSTR id)
{
    return IS_INTRESOURCE(id) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(id)) : std::string(id);
}

} // namespace

TEST(Resources, FindsByNameWithoutRegardToCaseAndById)
{
    const struct {
        LPCSTR name;
        LPCSTR type;
        const char* fixture;
    } cases[] = {
        {MAKEINTRESOURCE(111), RT_RCDATA, "hello.txt"},
        {"diffuse.xml", "XML", "diffuse.xml"},
        {"DIFFUSE.XML", "xml", "diffuse.xml"},
        {"water.XML", "Xml", "hello.txt"},
        {MAKEINTRESOURCE(101), "CONTROLFILE", "diffuse.xml"},
        {MAKEINTRESOURCE(1), RT_ICON, "hello.txt"},
    };
    for (const auto& c : cases) {
        HRSRC resource = FindResourceA(GetModuleHandleA(nullptr), c.name, c.type);
        ASSERT_NE(resource, nullptr) << IdText(c.name);
        EXPECT_EQ(ResourceText(resource), FixtureText(c.fixture)) << IdText(c.name);
    }
    HRSRC ex = FindResourceExA(nullptr, "CONTROLFILE", MAKEINTRESOURCE(101), 0);
    EXPECT_EQ(ex, FindResourceA(nullptr, MAKEINTRESOURCE(101), "CONTROLFILE"));
}

TEST(Resources, ReportsWhatIsMissing)
{
    EXPECT_EQ(FindResourceA(nullptr, "nothing", RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(FindResourceA(nullptr, "diffuse.xml", RT_RCDATA), nullptr);
    EXPECT_EQ(FindResourceA(nullptr, "diffuse.xml", "OGG"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    // A name made of digits is not the numeric id.
    EXPECT_EQ(FindResourceA(nullptr, "111", RT_RCDATA), nullptr);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(112), RT_RCDATA), nullptr);
    EXPECT_EQ(GetModuleHandleA("other.dll"), nullptr);
    EXPECT_EQ(FindResourceA(reinterpret_cast<HMODULE>(0x1000), MAKEINTRESOURCE(111), RT_RCDATA), nullptr);
}

TEST(Resources, KeepsBinaryAndEmptyDataExactly)
{
    HRSRC bytes = FindResourceA(nullptr, "stars.bin", RT_RCDATA);
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(SizeofResource(nullptr, bytes), 512u);
    const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, bytes)));
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(data[i], i);
        ASSERT_EQ(data[511 - i], i);
    }
    // The data is the embedded copy itself, every time.
    EXPECT_EQ(LockResource(LoadResource(nullptr, bytes)), data);

    HRSRC empty = FindResourceA(nullptr, "empty", RT_RCDATA);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SizeofResource(nullptr, empty), 0u);
    EXPECT_NE(LockResource(LoadResource(nullptr, empty)), nullptr);
}

TEST(Resources, TextResourcesAreFollowedByANul)
{
    HRSRC hello = FindResourceA(nullptr, MAKEINTRESOURCE(111), RT_RCDATA);
    const auto* text = static_cast<const char*>(LockResource(LoadResource(nullptr, hello)));
    EXPECT_EQ(text[SizeofResource(nullptr, hello)], '\0');
}

TEST(Resources, EnumeratesTypesAndNamesInWindowsOrder)
{
    std::vector<std::string> types;
    ASSERT_TRUE(EnumResourceTypesA(
        nullptr,
        [](HMODULE, LPSTR type, LONG_PTR param) -> BOOL {
            reinterpret_cast<std::vector<std::string>*>(param)->push_back(IdText(type));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&types)));
    EXPECT_EQ(types, (std::vector<std::string>{"CONTROLFILE", "XML", "#3", "#10"}));

    std::vector<std::string> names;
    auto collect = [](HMODULE, LPCSTR, LPSTR name, LONG_PTR param) -> BOOL {
        reinterpret_cast<std::vector<std::string>*>(param)->push_back(IdText(name));
        return TRUE;
    };
    ASSERT_TRUE(EnumResourceNamesA(nullptr, RT_RCDATA, collect, reinterpret_cast<LONG_PTR>(&names)));
    EXPECT_EQ(names, (std::vector<std::string>{"EMPTY", "STARS.BIN", "#111"}));
    names.clear();
    ASSERT_TRUE(EnumResourceNamesA(nullptr, "xml", collect, reinterpret_cast<LONG_PTR>(&names)));
    EXPECT_EQ(names, (std::vector<std::string>{"DIFFUSE.XML", "WATER.XML"}));
    EXPECT_FALSE(EnumResourceNamesA(nullptr, "OGG", collect, 0));
}

TEST(Resources, EnumerationStopsWhenTheCallbackSaysSo)
{
    int calls = 0;
    EXPECT_FALSE(EnumResourceTypesA(
        nullptr,
        [](HMODULE, LPSTR, LONG_PTR param) -> BOOL {
            ++*reinterpret_cast<int*>(param);
            return FALSE;
        },
        reinterpret_cast<LONG_PTR>(&calls)));
    EXPECT_EQ(calls, 1);
}
