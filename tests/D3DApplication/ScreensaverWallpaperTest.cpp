// Wallpaper mode without a device: the menu's commands, the autostart switch,
// and the pause while a screensaver run holds its lock.
#include "ScreensaverTestApp.h"

#include "TempFolder.h"

#include "Utils/RegistryHelpers.h"
#include "Utils/WallpaperAutostart.h"

#include <mmsystem.h>
#include <winuser.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>

namespace {

using screensavertest::TestScreensaver;

// The wallpaper's commands and its pause check are called directly on m_App, with a tiny window
// that exists to receive messages and no Direct3D device. State passes through three folders: the
// registry for the Run value, the configuration folder for the autostart entry, and the runtime
// folder for the instance locks. A pause needs two things together: a notice sent to the
// wallpaper's lock, and a check that is due. The end of a pause depends on the screensaver's lock
// being free.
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
        // The close request is posted to this window, so ClosePosted needs a real handle to look
        // at.
        m_App.m_hWnd = CreateWindowExA(0, "WallpaperTest", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        m_App.m_bActive = 1;
    }
    void TearDown() override
    {
        DestroyWindow(m_App.m_hWnd);
        MSG msg;
        // The message queue belongs to the thread and is shared by all tests here; leftovers would
        // turn up in the next one.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) { }
    }
    // The pause check is due now, as if a second had passed.
    void CheckPauseNow()
    {
        m_App.m_bPauseCheckStarted = true;
        // The subtraction is unsigned, so the distance to now is 1000 even if the clock has only
        // just started or wrapped.
        m_App.m_dwLastPauseCheck = timeGetTime() - 1000;
        m_App.CheckWallpaperPause();
    }
    bool ClosePosted()
    {
        MSG msg;
        // The message is taken out but not dispatched: the window stays open, and a second call
        // does not find the same message again.
        return PeekMessageA(&msg, m_App.m_hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE) != 0;
    }
    std::string EntryPath() const { return m_Config / "autostart/TarnwickAnimatedWallpaper.desktop"; }
    // The Run value as the settings program reads it, "<missing>" without one.
    static std::string Stored()
    {
        std::string value;
        // Switching autostart off leaves an empty value behind, so a missing one needs a text of
        // its own to be told apart.
        return WallpaperAutostart::ReadCommand(value) ? value : "<missing>";
    }

    TempFolder m_Registry{"wallpaper-registry"};
    TempFolder m_Config{"wallpaper-config"};
    TempFolder m_Runtime{"wallpaper-runtime"};
    TestScreensaver m_App{"/w"};
};

TEST_F(WallpaperTest, TheAutostartSwitchWritesTheRunValueAndTheEntry)
{
    ASSERT_TRUE(m_App.HandleWallpaperCommand(CScreensaverApp::TrayAutostart));
    EXPECT_EQ(Stored(), BuildWallpaperCommandLine());
    std::ifstream entry(EntryPath());
    ASSERT_TRUE(entry) << "the switch turned on writes the entry";
    std::string text((std::istreambuf_iterator<char>(entry)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, text.find("[Desktop Entry]\nType=Application\n"));
    EXPECT_NE(std::string::npos, text.find("\nExec=" + BuildWallpaperCommandLine() + "\n")) << text;

    // A second application object shares nothing with m_App but the stored value, as a later run
    // would.
    TestScreensaver next("/w");
    next.ReadAutostart();
    EXPECT_TRUE(next.m_bAutostart) << "the next run reads the value as its own";

    // The same command toggles: sent again, it switches autostart off.
    ASSERT_TRUE(m_App.HandleWallpaperCommand(CScreensaverApp::TrayAutostart));
    EXPECT_EQ(Stored(), "") << "turned off, the value stays, empty";
    EXPECT_FALSE(std::filesystem::exists(EntryPath())) << "turned off, the entry is gone, not left empty";
    next.ReadAutostart();
    EXPECT_FALSE(next.m_bAutostart);
}

TEST_F(WallpaperTest, OnlyThisProgramsCommandReadsAsOn)
{
    const std::string own = BuildWallpaperCommandLine();
    EXPECT_EQ(0u, own.find("\"/")) << "the full path, quoted";
    // The closing quote and " /w" are the last 4 characters: in "/a/b" /w, quotes included, they
    // start at position 9 - 4 = 5.
    EXPECT_EQ(own.size() - 4, own.rfind("\" /w"));
    std::string upper = own;
    // The cast matters for path bytes above 127, since toupper is undefined for negative values.
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // The whole value has to match, so one trailing blank reads as off; only upper and lower case
    // make no difference.
    const struct {
        std::string value;
        bool on;
    } cases[] = {{"\"/opt/other/program\" /w", false}, {"", false}, {own + " ", false}, {own, true}, {upper, true}};
    for (const auto& c : cases) {
        ASSERT_TRUE(SUCCEEDED(DXUtil::WriteRegistryString(HKEY_CURRENT_USER, WallpaperAutostart::RunKey,
                                                          WallpaperAutostart::ValueName, c.value, true)));
        // Starting from the opposite flag, each case passes only if ReadAutostart really sets it.
        m_App.m_bAutostart = !c.on;
        m_App.ReadAutostart();
        EXPECT_EQ(m_App.m_bAutostart, c.on) << c.value;
    }
}

TEST_F(WallpaperTest, WithoutARunValueTheFlagStaysAsItWas)
{
    // Both states are tried because a missing value must change neither, whereas an empty one
    // switches the flag off.
    for (const bool flag : {false, true}) {
        m_App.m_bAutostart = flag;
        m_App.ReadAutostart();
        EXPECT_EQ(m_App.m_bAutostart, flag);
    }
}

TEST_F(WallpaperTest, StopStartAndExit)
{
    EXPECT_TRUE(m_App.HandleWallpaperCommand(CScreensaverApp::TrayStop));
    EXPECT_FALSE(m_App.m_bActive);
    EXPECT_TRUE(m_App.HandleWallpaperCommand(CScreensaverApp::TrayStart));
    EXPECT_TRUE(m_App.m_bActive);
    // Asked before the exit command, so a close posted by stop or start would be noticed here.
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
    // The notice is sent to a lock by name, so the wallpaper has to hold its own before Send can
    // reach it.
    ASSERT_TRUE(m_App.m_InstanceLock.TryAcquire("Tarnwick Animated Wallpaper"));
    CInstanceLock screensaver;
    ASSERT_TRUE(screensaver.TryAcquire("Tarnwick Screensaver"));
    EXPECT_TRUE(CInstanceLock::IsTaken("Tarnwick Screensaver"));
    ASSERT_TRUE(CInstanceLock::Send("Tarnwick Animated Wallpaper", CInstanceLock::Pause));

    m_App.m_bPauseCheckStarted = true;
    // With the last check set to now, the waiting notice must not be looked at yet.
    m_App.m_dwLastPauseCheck = timeGetTime();
    m_App.CheckWallpaperPause();
    EXPECT_TRUE(m_App.m_bActive) << "checked at most once a second";
    CheckPauseNow();
    EXPECT_FALSE(m_App.m_bActive);
    EXPECT_TRUE(m_App.m_bWallpaperPaused);
    // No new notice is sent here; the screensaver's lock alone keeps the pause going.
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
    // This check takes the notice from the queue, but a stopped wallpaper is not marked as paused.
    CheckPauseNow();
    EXPECT_FALSE(m_App.m_bWallpaperPaused);
    // Nobody holds the screensaver's lock in this test, so a paused wallpaper would resume at this
    // check. A stopped one must not.
    CheckPauseNow();
    EXPECT_FALSE(m_App.m_bActive) << "the screensaver's end does not start a stopped wallpaper";
    m_App.StartWallpaper();
    // If the earlier notice were still waiting, this check would pause the wallpaper that was just
    // started.
    CheckPauseNow();
    EXPECT_TRUE(m_App.m_bActive) << "the notice was taken while stopped";
}

TEST_F(WallpaperTest, TheAutostartSwitchOnTheCommandLineWritesTheEntryInWallpaperModeOnly)
{
    // The switch is handled in the constructor, so creating the object is the whole test step;
    // without /w it writes nothing.
    TestScreensaver screensaver("/a");
    EXPECT_FALSE(std::filesystem::exists(EntryPath()));
    TestScreensaver wallpaper("/w /a");
    EXPECT_TRUE(std::filesystem::exists(EntryPath()));
    EXPECT_FALSE(wallpaper.m_bAutostartChanged);
}

} // namespace
