#include <shlobj.h>

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old, m_had = true;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

std::string SystemFolder()
{
    char folder[MAX_PATH];
    const UINT length = GetSystemDirectoryA(folder, sizeof(folder));
    return length > 0 && length < sizeof(folder) ? folder : "error";
}

std::string SystemTempPath()
{
    char folder[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof(folder), folder);
    return length > 0 && length < sizeof(folder) ? folder : "error";
}

} // namespace

TEST(Folders, TheExecutableNamesItselfAndItsFolder)
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    ASSERT_GT(length, 0u);
    EXPECT_EQ(fs::path(path), fs::canonical("/proc/self/exe"));
    EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), path, sizeof(path)), length);

    char cut[5];
    EXPECT_EQ(GetModuleFileNameA(nullptr, cut, sizeof(cut)), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(cut), std::string(path, 4));

    ScopedEnvironment unset("QUELLMOOR_SYSTEM_DIR", nullptr);
    EXPECT_EQ(SystemFolder(), fs::path(path).parent_path().string());
    ScopedEnvironment set("QUELLMOOR_SYSTEM_DIR", "/opt/quellmoor/lib/quellmoor/");
    EXPECT_EQ(SystemFolder(), "/opt/quellmoor/lib/quellmoor");
    char small[4];
    EXPECT_EQ(GetSystemDirectoryA(small, sizeof(small)), 29u);
}

TEST(Folders, TheTemporaryFolderEndsWithASeparator)
{
    {
        ScopedEnvironment tmp("TMPDIR", "/var/tmp");
        EXPECT_EQ(SystemTempPath(), "/var/tmp/");
    }
    ScopedEnvironment tmp("TMPDIR", nullptr);
    EXPECT_EQ(SystemTempPath(), "/tmp/");
}

TEST(Folders, PicturesComeFromTheUserFolders)
{
    TempFolder home;
    ScopedEnvironment homeVariable("HOME", home.Path().c_str());
    ScopedEnvironment config("XDG_CONFIG_HOME", nullptr);
    char path[MAX_PATH] = "unchanged";

    // Without user-dirs.dirs: ~/Pictures, found only once it exists or is asked to be created.
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_MYPICTURES, FALSE));
    EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_MYPICTURES, TRUE));
    EXPECT_EQ(std::string(path), home / "Pictures");
    EXPECT_TRUE(fs::is_directory(home / "Pictures"));

    fs::create_directories(home / ".config");
    WriteFile(home / ".config/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                               "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                               "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_MYPICTURES | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    EXPECT_EQ(std::string(path), home / "Bilder");
}

TEST(Folders, ProgramFilesIsTheInstallationPrefix)
{
    char path[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PROGRAM_FILES, FALSE));
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(SHGetFolderPathA(nullptr, 0x0005, nullptr, 0, path), E_INVALIDARG);
}
