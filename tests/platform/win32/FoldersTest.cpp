#include <UserFolders.h>
#include <shlobj.h>

#include "PlatformLog.h"
#include "RefusedFiles.h"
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

// What the programs write goes to folders of the user's own: never the shared /tmp
// (TMPDIR included), never through a folder somebody planted as a link.
TEST(Folders, TheTemporaryAndStateFoldersAreTheUsersOwn)
{
    TempFolder home;
    const std::string base = home.Path().string();
    fs::create_directories(home.Path() / "elsewhere");
    fs::create_directories(home.Path() / "linked");
    fs::create_directory_symlink(home.Path() / "elsewhere", home.Path() / "linked" / "quellmoor");
    ScopedEnvironment homeVariable("HOME", base.c_str());
    ScopedEnvironment tmp("TMPDIR", "/var/tmp");

    struct Case {
        const char* runtime; // XDG_RUNTIME_DIR below the test's folder; null: unset
        const char* state; // XDG_STATE_HOME below the test's folder; null: unset
        std::string temporary;
        std::string stateFolder;
    };
    const Case cases[] = {
        {"run", "state", base + "/run/quellmoor/", base + "/state/quellmoor"},
        {nullptr, "state", base + "/state/quellmoor/", base + "/state/quellmoor"},
        {nullptr, nullptr, base + "/.local/state/quellmoor/", base + "/.local/state/quellmoor"},
        {"linked", "state", base + "/state/quellmoor/", base + "/state/quellmoor"},
        {"run", "linked", base + "/run/quellmoor/", ""},
    };
    for (const Case& c : cases) {
        const std::string runtime = c.runtime ? base + "/" + c.runtime : "";
        const std::string state = c.state ? base + "/" + c.state : "";
        ScopedEnvironment runtimeVariable("XDG_RUNTIME_DIR", c.runtime ? runtime.c_str() : nullptr);
        ScopedEnvironment stateVariable("XDG_STATE_HOME", c.state ? state.c_str() : nullptr);
        const std::string label = std::string(c.runtime ? c.runtime : "-") + " " + (c.state ? c.state : "-");
        EXPECT_EQ(QmUserStateFolder(), c.stateFolder) << label;
        EXPECT_EQ(SystemTempPath(), c.temporary) << label;
        const fs::path made = fs::path(c.temporary).parent_path();
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << label;
    }
    EXPECT_TRUE(fs::is_empty(home.Path() / "elsewhere")) << "nothing went through the link";

    // A relative XDG_STATE_HOME is no folder of the user's: the default stands.
    ScopedEnvironment relative("XDG_STATE_HOME", "state");
    EXPECT_EQ(QmUserStateFolder(), base + "/.local/state/quellmoor");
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

    // The first entry that is whole and absolute once $HOME is put in wins.
    fs::create_directories(home / ".config");
    const std::string absolute = home / "Absolute";
    const struct {
        std::string list;
        std::string folder;
    } cases[] = {
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         home / "Bilder"},
        {"XDG_PICTURES_DIR=\"" + absolute + "\"", absolute},
        {"XDG_PICTURES_DIR=\"relative\"\nXDG_PICTURES_DIR=\"$HOME/Second\"\n", home / "Second"},
        {"XDG_PICTURES_DIR=\"$HOME/Unclosed\n XDG_PICTURES_DIR=\"$HOME/Indented\"\n", home / "Pictures"},
    };
    for (const auto& c : cases) {
        WriteFile(home / ".config/user-dirs.dirs", c.list);
        EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_MYPICTURES | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path),
                  S_OK);
        EXPECT_EQ(std::string(path), c.folder) << c.list;
    }
}

std::string s_platformLog;

// A folder list that is no regular file of a sensible size is passed over at once, said
// in the log: the pictures go to the default folder.
TEST(Folders, AFolderListThatIsNoRegularFileLeavesThePicturesInTheDefaultFolder)
{
    TempFolder home;
    ScopedEnvironment homeVariable("HOME", home.Path().c_str());
    ScopedEnvironment config("XDG_CONFIG_HOME", nullptr);
    fs::create_directories(home / ".config");
    QmSetPlatformLogHook([](const char* message) { s_platformLog += message; });
    const std::string list = home / ".config/user-dirs.dirs";
    ForEachRefusedFile(list, QmOutsideFile::Kind::Data, [&](const std::string& reason) {
        s_platformLog.clear();
        char path[MAX_PATH] = "unchanged";
        EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_MYPICTURES, TRUE));
        EXPECT_EQ(std::string(path), home / "Pictures");
        EXPECT_NE(s_platformLog.find("Error: the file \"" + list + "\" " + reason), std::string::npos) << s_platformLog;
    });
    QmSetPlatformLogHook(nullptr);
}

TEST(Folders, ProgramFilesIsTheInstallationPrefix)
{
    char path[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PROGRAM_FILES, FALSE));
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(SHGetFolderPathA(nullptr, 0x0005, nullptr, 0, path), E_INVALIDARG);
}
