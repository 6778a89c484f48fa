#include "Autostart.h"
#include "RendererLauncher.h"

#include "Utils/WallpaperAutostart.h"

#include "SettingsTestSupport.h"
#include "WorkingFolder.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using settingstest::RegistryTest;

constexpr char Renderer[] = "Quellmoor 3D Screensaver.exe";
// InstallLocation is looked up under both of these keys, which differ just in the product name;
// the tests record a folder under one or the other.
constexpr char UninstallA[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quellmoor 3D Screensaver_is1";
constexpr char UninstallB[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quellmoor 3D Screensaver and Animated Wallpaper_is1";
constexpr char RunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class LauncherTest : public RegistryTest {
protected:
    // A folder holding a renderer: an executable script, a plain file or a folder of that name.
    std::string Folder(const std::string& name, const char* kind = "executable")
    {
        const std::string folder = *m_pFolder / name;
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/" + Renderer;
        if (std::string(kind) == "folder") {
            std::filesystem::create_directories(path);
        } else {
            // The script writes its working folder to a file named after itself with ".ran" added.
            // The temporary stream closes at the end of this statement, so the script is complete
            // before its mode is set and before a test runs it.
            std::ofstream(path) << "#!/bin/sh\npwd > \"$0.ran\"\n";
            // The "file" kind gets 0644, a regular file of the right name that lacks just the
            // right to run.
            chmod(path.c_str(), std::string(kind) == "executable" ? 0755 : 0644);
        }
        return folder;
    }
};

TEST(FolderOfPathTest, KeepsTheLastSeparator)
{
    EXPECT_EQ(GetFolderOfPath("/opt/q/file.exe"), "/opt/q/");
    EXPECT_EQ(GetFolderOfPath("C:\\Q\\file.exe"), "C:\\Q\\");
    EXPECT_EQ(GetFolderOfPath("file.exe"), "");
    EXPECT_EQ(GetFolderOfPath(""), "");
}

TEST_F(LauncherTest, TheRendererIsTakenOnlyFromRecordedFoldersAsAnExecutableFile)
{
    // Not from the current folder, whatever lies there.
    const std::string current = Folder("current");
    const WorkingFolder inCurrent(current);
    EXPECT_EQ(GetRendererPath(Renderer), "");
    for (const std::string& candidate : GetRendererCandidates(Renderer))
        EXPECT_NE(GetFolderOfPath(candidate), current + "/");

    // A folder named like the renderer and a file that may not run are passed over.
    Store("AppPath", Folder("named", "folder"));
    Store("InstallLocation", Folder("plain", "file"), HKEY_LOCAL_MACHINE, UninstallA);
    EXPECT_EQ(GetRendererPath(Renderer), "");
    // The two unusable records stay in place, so the answer below also shows that the search goes
    // on past them to the second uninstall key.
    const std::string installed = Folder("installed");
    Store("InstallLocation", installed, HKEY_LOCAL_MACHINE, UninstallB);
    EXPECT_EQ(GetRendererPath(Renderer), installed + "/" + Renderer);
}

TEST_F(LauncherTest, ARunStartsInTheRecordedFolderElseWhereTheRendererLies)
{
    const std::string installed = Folder("installed");
    const std::string renderer = installed + "/" + Renderer;
    // With nothing recorded, the folder comes from the renderer's own path and so keeps its last
    // separator; the recorded folders below come back as stored, without one.
    EXPECT_EQ(GetRendererWorkingFolder(renderer), installed + "/");
    const std::string data = Folder("data");
    Store("InstallLocation", data, HKEY_LOCAL_MACHINE, UninstallA);
    // A recorded install folder wins over the place where the renderer lies, and below AppPath
    // wins over that in turn.
    EXPECT_EQ(GetRendererWorkingFolder(renderer), data);
    Store("AppPath", installed);
    EXPECT_EQ(GetRendererWorkingFolder(renderer), installed);
    // A recorded folder that is gone would keep every run from starting.
    Store("AppPath", installed + "/moved away");
    EXPECT_EQ(GetRendererWorkingFolder(renderer), installed + "/");

    // The working folder passed here differs from the renderer's own, so the script's output shows
    // which of the two was used.
    const pid_t pid = StartRenderer(renderer, {}, data);
    ASSERT_GT(pid, 0);
    int status = 0;
    // Waiting for the child to end makes sure that the ".ran" file has been written before it is
    // read. It also keeps the ended child from staying behind as a zombie.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::ifstream ran(renderer + ".ran");
    std::string folder;
    std::getline(ran, folder);
    EXPECT_EQ(folder, data);
}

TEST_F(LauncherTest, AutostartNamesTheRecordedRendererAndClearingEmptiesTheValueAndRemovesTheEntry)
{
    // No recorded folder and no renderer beside the tests: nothing to start.
    EXPECT_EQ(Autostart::GetCommand(), "");
    EXPECT_FALSE(Autostart::IsSet());
    // With no command to store, switching autostart on reports failure.
    EXPECT_FALSE(Autostart::Set(true));

    const std::string installed = Folder("Quellmoor 3D");
    Store("AppPath", installed);
    // The quotes keep the blanks in the folder and file names from splitting the path; /w follows
    // outside them.
    const std::string command = "\"" + installed + "/" + Renderer + "\" /w";
    EXPECT_EQ(Autostart::GetCommand(), command);
    // Recording the folder makes a command available but does not switch autostart on.
    EXPECT_FALSE(Autostart::IsSet());
    ASSERT_TRUE(Autostart::Set(true));
    EXPECT_TRUE(Autostart::IsSet());
    std::string value;
    DXUtil::ReadRegistryString(HKEY_CURRENT_USER, RunKey, "TarnwickAnimatedWallpaper", value, true);
    EXPECT_EQ(value, command);
    std::ifstream entry(WallpaperAutostart::DesktopEntryPath());
    std::string text((std::istreambuf_iterator<char>(entry)), std::istreambuf_iterator<char>());
    // The line feed belongs to the searched text, so anything added after /w would fail the check.
    EXPECT_NE(text.find("Exec=\"" + installed + "/" + Renderer + "\" /w\n"), std::string::npos) << text;

    ASSERT_TRUE(Autostart::Set(false));
    EXPECT_FALSE(Autostart::IsSet());
    EXPECT_FALSE(std::filesystem::exists(WallpaperAutostart::DesktopEntryPath()));
    std::string cleared;
    // The string starts out empty, so its content alone could not tell an emptied value from a
    // failed read; the result code is checked as well.
    EXPECT_TRUE(
        SUCCEEDED(DXUtil::ReadRegistryString(HKEY_CURRENT_USER, RunKey, "TarnwickAnimatedWallpaper", cleared, true)))
        << "cleared, the value stays, empty";
    EXPECT_EQ(cleared, "");

    // Only the exact command counts.
    Store("TarnwickAnimatedWallpaper", command + " ", HKEY_CURRENT_USER, RunKey);
    EXPECT_FALSE(Autostart::IsSet());
}

} // namespace
