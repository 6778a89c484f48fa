// The wallpaper's autostart switch: the Run value and the desktop session's
// entry written and cleared together, the entry's Exec line, and its place.
#include "Utils/RegistryHelpers.h"
#include "Utils/WallpaperAutostart.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr char kName[] = "Quellmoor 3D Animated Wallpaper";

class WallpaperAutostartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QUELLMOOR_REGISTRY_DIR", m_Registry.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", m_Config.Path().c_str(), 1);
    }
    std::string EntryPath() const { return m_Config / "autostart/TarnwickAnimatedWallpaper.desktop"; }

    TempFolder m_Registry{"autostart-registry"};
    TempFolder m_Config{"autostart-config"};
};

TEST_F(WallpaperAutostartTest, OnWritesTheValueAndTheEntryOffEmptiesTheValueAndRemovesTheEntry)
{
    const std::string command = "\"/opt/Quellmoor 3D/Quellmoor 3D Screensaver.exe\" /w";
    std::string read = "untouched";
    EXPECT_FALSE(WallpaperAutostart::ReadCommand(read));
    EXPECT_EQ(read, "untouched") << "a missing value leaves the text as it was";

    ASSERT_TRUE(WallpaperAutostart::WriteCommand(command, kName));
    ASSERT_TRUE(WallpaperAutostart::ReadCommand(read));
    EXPECT_EQ(read, command);
    EXPECT_EQ(WallpaperAutostart::DesktopEntryPath(), EntryPath());
    EXPECT_EQ(ReadFile(EntryPath()), "[Desktop Entry]\nType=Application\nName=Quellmoor 3D Animated Wallpaper\n"
                                     "Exec=\"/opt/Quellmoor 3D/Quellmoor 3D Screensaver.exe\" /w\nTerminal=false\n");

    ASSERT_TRUE(WallpaperAutostart::WriteCommand("", kName));
    ASSERT_TRUE(WallpaperAutostart::ReadCommand(read)) << "turned off, the value stays";
    EXPECT_EQ(read, "");
    EXPECT_FALSE(std::filesystem::exists(EntryPath())) << "an entry left behind would still start the wallpaper";
    EXPECT_TRUE(WallpaperAutostart::WriteCommand("", kName)) << "off again: nothing to remove is no failure";
}

TEST_F(WallpaperAutostartTest, TheExecLineEscapesWhatTheDesktopEntryReserves)
{
    const struct {
        const char* command;
        const char* exec;
    } cases[] = {
        {"\"/opt/a b/r.exe\" /w", "\"/opt/a b/r.exe\" /w"},
        {"\"/opt/$HOME/r.exe\" /w", "\"/opt/\\\\$HOME/r.exe\" /w"},
        {"\"/opt/`id`/r.exe\" /w", "\"/opt/\\\\`id\\\\`/r.exe\" /w"},
        {"\"/opt/back\\slash/r.exe\" /w", "\"/opt/back\\\\\\\\slash/r.exe\" /w"},
        {"\"/opt/100%/r.exe\" /w", "\"/opt/100%%/r.exe\" /w"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WallpaperAutostart::WriteCommand(c.command, kName));
        const std::string text = ReadFile(EntryPath());
        EXPECT_NE(text.find(std::string("\nExec=") + c.exec + "\n"), std::string::npos) << c.command << "\n" << text;
    }
}

TEST_F(WallpaperAutostartTest, TheEntryGoesToTheUsersConfigurationFolder)
{
    const struct {
        const char* config;
        const char* home;
        const char* path;
    } cases[] = {
        {"/cfg", "/home/u", "/cfg/autostart/TarnwickAnimatedWallpaper.desktop"},
        {"relative", "/home/u", "/home/u/.config/autostart/TarnwickAnimatedWallpaper.desktop"},
        {nullptr, "/home/u", "/home/u/.config/autostart/TarnwickAnimatedWallpaper.desktop"},
        {nullptr, nullptr, ""},
    };
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    for (const auto& c : cases) {
        c.config ? setenv("XDG_CONFIG_HOME", c.config, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(WallpaperAutostart::DesktopEntryPath(), c.path) << (c.config ? c.config : "(unset)");
    }
    EXPECT_FALSE(WallpaperAutostart::WriteCommand("\"/r\" /w", kName)) << "no folder for the entry is a failure";
    home ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

TEST_F(WallpaperAutostartTest, AnEntryThatCannotBeWrittenOrRemovedIsAFailure)
{
    // A folder where the entry belongs can be neither replaced nor removed.
    std::filesystem::create_directories(EntryPath() + "/in-the-way");
    EXPECT_FALSE(WallpaperAutostart::WriteCommand("\"/r\" /w", kName));
    EXPECT_FALSE(WallpaperAutostart::WriteCommand("", kName));
    EXPECT_FALSE(std::filesystem::exists(EntryPath() + ".new")) << "the half-written entry is not left behind";
}

} // namespace
