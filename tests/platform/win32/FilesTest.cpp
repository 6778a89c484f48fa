#include <windows.h>

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string WithBackslashes(std::string path)
{
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
}

// The names FindFirstFileA / FindNextFileA list, or "error N" when the first call fails.
std::vector<std::string> List(const std::string& pattern)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return {"error " + std::to_string(GetLastError())};
    std::vector<std::string> names;
    do
        names.push_back(data.cFileName);
    while (FindNextFileA(find, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    return names;
}

} // namespace

class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(m_scratch / "a.txt", "alpha");
        WriteFile(m_scratch / "B.TXT", "");
        WriteFile(m_scratch / "c.xml", "<c/>");
        fs::create_directory(m_scratch / "sub");
    }

    TempFolder m_scratch;
};

TEST_F(Files, ListsFoldersWithWildcards)
{
    const std::string folder = m_scratch.Path().string();
    const struct {
        std::string pattern;
        std::vector<std::string> names;
    } cases[] = {
        {folder + "/*", {".", "..", "B.TXT", "a.txt", "c.xml", "sub"}},
        {WithBackslashes(folder) + "\\*.*", {".", "..", "B.TXT", "a.txt", "c.xml", "sub"}},
        {folder + "/*.txt", {"B.TXT", "a.txt"}},
        {folder + "/?.XML", {"c.xml"}},
        {folder + "/*u*", {"sub"}},
        {folder + "/a.txt", {"a.txt"}},
        {folder + "/*.ogg", {"error 2"}},
        {folder + "/missing/*", {"error 3"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(List(c.pattern), c.names) << c.pattern;
}

TEST_F(Files, FillsFindDataWithSizeTimeAndKind)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((m_scratch / "a.txt").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    struct stat info { };
    ASSERT_EQ(stat((m_scratch / "a.txt").c_str(), &info), 0);
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    EXPECT_EQ(ticks / 10000000 - 11644473600ULL, static_cast<std::uint64_t>(info.st_mtime));
    FindClose(find);

    find = FindFirstFileA((m_scratch / "su?").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    FindClose(find);
}

TEST_F(Files, GivesAttributesOfFilesAndFolders)
{
    EXPECT_EQ(GetFileAttributesA((m_scratch / "a.txt").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA(WithBackslashes(m_scratch / "sub").c_str()),
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesA((m_scratch / "none.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA((m_scratch / "none/a.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA(""), INVALID_FILE_ATTRIBUTES);
    if (geteuid() != 0) { // root may write anything
        fs::permissions(m_scratch / "c.xml", fs::perms::owner_read);
        EXPECT_EQ(GetFileAttributesA((m_scratch / "c.xml").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
}

TEST_F(Files, CreatesDeletesAndMovesWithWin32Errors)
{
    const std::string folder = WithBackslashes(m_scratch / "new");
    EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_TRUE(fs::is_directory(m_scratch / "new"));
    EXPECT_FALSE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryA((m_scratch / "x/y").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    EXPECT_FALSE(MoveFileA((m_scratch / "a.txt").c_str(), (m_scratch / "c.xml").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(ReadFile(m_scratch / "c.xml"), "<c/>");
    EXPECT_TRUE(MoveFileA((m_scratch / "a.txt").c_str(), WithBackslashes(m_scratch / "new/a.bak1").c_str()));
    EXPECT_EQ(ReadFile(m_scratch / "new/a.bak1"), "alpha");
    EXPECT_FALSE(MoveFileA((m_scratch / "a.txt").c_str(), (m_scratch / "d.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    EXPECT_TRUE(DeleteFileA(WithBackslashes(m_scratch / "new/a.bak1").c_str()));
    EXPECT_FALSE(fs::exists(m_scratch / "new/a.bak1"));
    EXPECT_FALSE(DeleteFileA((m_scratch / "new/a.bak1").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileA((m_scratch / "new").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(Files, ResolvesFullPathNamesByName)
{
    char current[4096];
    const DWORD currentLength = GetCurrentDirectoryA(sizeof(current), current);
    ASSERT_GT(currentLength, 0u);
    EXPECT_EQ(std::string(current), fs::current_path().string());
    EXPECT_EQ(GetCurrentDirectoryA(2, current), currentLength + 1);

    const std::string base = fs::current_path().string();
    const struct {
        std::string name;
        std::string full;
        std::string filePart;
    } cases[] = {
        {"Quellmoor 3D Screensaver.log", base + "/Quellmoor 3D Screensaver.log", "Quellmoor 3D Screensaver.log"},
        {".\\logs\\..\\x.log", base + "/x.log", "x.log"},
        {"/a//b/./c/../d.txt", "/a/b/d.txt", "d.txt"},
        {"\\a\\b\\", "/a/b/", ""},
        {"/../..", "/", ""},
    };
    for (const auto& c : cases) {
        char full[4096];
        LPSTR filePart = nullptr;
        const DWORD length = GetFullPathNameA(c.name.c_str(), sizeof(full), full, &filePart);
        EXPECT_EQ(std::string(full), c.full) << c.name;
        EXPECT_EQ(length, c.full.size());
        EXPECT_EQ(filePart == nullptr ? std::string() : std::string(filePart), c.filePart) << c.name;
    }
    char small[4];
    EXPECT_EQ(GetFullPathNameA("/abcdef", sizeof(small), small, nullptr), 8u);
}
