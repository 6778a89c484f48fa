#include <windows.h>

#include <gtest/gtest.h>

// A program without a manifest links the empty table.
TEST(NoResources, FindsAndEnumeratesNothing)
{
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(111), RT_RCDATA), nullptr);
    EXPECT_FALSE(EnumResourceTypesA(
        nullptr, [](HMODULE, LPSTR, LONG_PTR) -> BOOL { return TRUE; }, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
}
