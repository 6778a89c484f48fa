// Wallpaper mode without a device: the menu's commands, the autostart entry of
// the desktop session, and the pause while a screensaver run holds its lock.
#include "ScreensaverTestApp.h"

#include "TempFolder.h"

#include <mmsystem.h>
#include <winuser.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using screensavertest::TestScreensaver;

class WallpaperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QUELLMOOR_REGISTRY_DIR", m_Registry.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", m_Config.Path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", m_Runtime.Path().c_str(), 1);
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "WallpaperTest";
        RegisterClassA(&windowClass);
        m_App.m_hWnd = CreateWindowExA(0, "WallpaperTest", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        m_App.m_bActive = 1;
    }
    void TearDown() override
    {
        DestroyWindow(m_App.m_hWnd);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) { }
    }
    // The pause check is due now, as if a second had passed.
    void CheckPauseNow()
    {
        m_App.m_bPauseCheckStarted = true;
        m_App.m_dwLastPauseCheck = timeGetTime() - 1000;
        m_App.CheckWallpaperPause();
    }
    bool ClosePosted()
    {
        MSG msg;
        return PeekMessageA(&msg, m_App.m_hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE) != 0;
    }
    std::string EntryPath() const { return m_Config / "autostart/TarnwickAnimatedWallpaper.desktop"; }

    TempFolder m_Registry{"wallpaper-registry"};
    TempFolder m_Config{"wallpaper-config"};
    TempFolder m_Runtime{"wallpaper-runtime"};
    TestScreensaver m_App{"/w"};
};

TEST_F(WallpaperTest, TheAutostartSwitchWritesAndRemovesTheEntry)
{
    EXPECT_EQ(EntryPath(), CScreensaverApp::AutostartEntryPath());
    ASSERT_TRUE(m_App.HandleWallpaperCommand(CScreensaverApp::TrayAutostart));
    std::ifstream entry(EntryPath());
    ASSERT_TRUE(entry) << "the switch turned on writes the entry";
    std::string text((std::istreambuf_iterator<char>(entry)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, text.find("[Desktop Entry]\nType=Application\n"));
    EXPECT_NE(std::string::npos, text.find("\nExec=" + BuildWallpaperCommandLine() + "\n")) << text;

    TestScreensaver next("/w");
    next.ReadAutostart();
    EXPECT_TRUE(next.m_bAutostart) << "the next run reads the entry as its own";

    ASSERT_TRUE(m_App.HandleWallpaperCommand(CScreensaverApp::TrayAutostart));
    EXPECT_FALSE(std::filesystem::exists(EntryPath())) << "turned off, the entry is gone, not left empty";
    next.m_bAutostart = true;
    next.ReadAutostart();
    EXPECT_TRUE(next.m_bAutostart) << "without an entry the flag stays as it was";
}

TEST_F(WallpaperTest, AnEntryForAnotherProgramReadsAsOff)
{
    std::filesystem::create_directories(m_Config / "autostart");
    for (const char* exec : {"Exec=\"/opt/other/program\" /w", "Exec=", "Name=no exec line"}) {
        std::ofstream(EntryPath()) << "[Desktop Entry]\nType=Application\n" << exec << "\n";
        m_App.m_bAutostart = true;
        m_App.ReadAutostart();
        EXPECT_FALSE(m_App.m_bAutostart) << exec;
    }
    std::ofstream(EntryPath()) << "[Desktop Entry]\nExec=" << BuildWallpaperCommandLine() << "\n";
    m_App.ReadAutostart();
    EXPECT_TRUE(m_App.m_bAutostart);
    EXPECT_EQ(0u, BuildWallpaperCommandLine().find("\"/")) << "the full path, quoted";
    EXPECT_EQ(BuildWallpaperCommandLine().size() - 4, BuildWallpaperCommandLine().rfind("\" /w"));
}

TEST_F(WallpaperTest, StopStartAndExit)
{
    EXPECT_TRUE(m_App.HandleWallpaperCommand(CScreensaverApp::TrayStop));
    EXPECT_FALSE(m_App.m_bActive);
    EXPECT_TRUE(m_App.HandleWallpaperCommand(CScreensaverApp::TrayStart));
    EXPECT_TRUE(m_App.m_bActive);
    EXPECT_FALSE(ClosePosted());
    EXPECT_FALSE(m_App.HandleWallpaperCommand(0)) << "a dismissed menu does nothing";
    EXPECT_FALSE(m_App.HandleWallpaperCommand(1005));
    EXPECT_TRUE(m_App.m_bActive);
    EXPECT_TRUE(m_App.HandleWallpaperCommand(CScreensaverApp::TrayExit));
    EXPECT_FALSE(m_App.m_bActive);
    EXPECT_TRUE(ClosePosted());
}

TEST_F(WallpaperTest, AScreensaverRunPausesTheWallpaperUntilItsLockIsFree)
{
    ASSERT_TRUE(m_App.m_InstanceLock.TryAcquire("Tarnwick Animated Wallpaper"));
    CInstanceLock screensaver;
    ASSERT_TRUE(screensaver.TryAcquire("Tarnwick Screensaver"));
    EXPECT_TRUE(CInstanceLock::IsTaken("Tarnwick Screensaver"));
    ASSERT_TRUE(CInstanceLock::Send("Tarnwick Animated Wallpaper", CInstanceLock::Pause));

    m_App.m_bPauseCheckStarted = true;
    m_App.m_dwLastPauseCheck = timeGetTime();
    m_App.CheckWallpaperPause();
    EXPECT_TRUE(m_App.m_bActive) << "checked at most once a second";
    CheckPauseNow();
    EXPECT_FALSE(m_App.m_bActive);
    EXPECT_TRUE(m_App.m_bWallpaperPaused);
    CheckPauseNow();
    EXPECT_TRUE(m_App.m_bWallpaperPaused) << "paused while the screensaver runs";

    screensaver.Release();
    EXPECT_FALSE(CInstanceLock::IsTaken("Tarnwick Screensaver"));
    CheckPauseNow();
    EXPECT_TRUE(m_App.m_bActive) << "resumed once the screensaver's lock is free";
    EXPECT_FALSE(m_App.m_bWallpaperPaused);
}

TEST_F(WallpaperTest, APauseWhileStoppedIsIgnoredAndTheEndDoesNotStartIt)
{
    ASSERT_TRUE(m_App.m_InstanceLock.TryAcquire("Tarnwick Animated Wallpaper"));
    m_App.StopWallpaper();
    ASSERT_TRUE(CInstanceLock::Send("Tarnwick Animated Wallpaper", CInstanceLock::Pause));
    CheckPauseNow();
    EXPECT_FALSE(m_App.m_bWallpaperPaused);
    CheckPauseNow();
    EXPECT_FALSE(m_App.m_bActive) << "the screensaver's end does not start a stopped wallpaper";
    m_App.StartWallpaper();
    CheckPauseNow();
    EXPECT_TRUE(m_App.m_bActive) << "the notice was taken while stopped";
}

TEST_F(WallpaperTest, TheAutostartSwitchOnTheCommandLineWritesTheEntryInWallpaperModeOnly)
{
    TestScreensaver screensaver("/a");
    EXPECT_FALSE(std::filesystem::exists(EntryPath()));
    TestScreensaver wallpaper("/w /a");
    EXPECT_TRUE(std::filesystem::exists(EntryPath()));
    EXPECT_FALSE(wallpaper.m_bAutostartChanged);
}

} // namespace
