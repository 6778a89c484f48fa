// The screensaver application without a device: settings and their checks,
// language, command-line switches, hot keys and what ends a run, texture
// sizes, aspect ratios, the help layout, screenshot names, installed files.
#include "ScreensaverTestApp.h"

#include "HelpText.h"
#include "Screenshot.h"
#include "TempFolder.h"
#include "WorkingFolder.h"

#include "Utils/Log.h"
#include "Utils/RegistryHelpers.h"

#include <InputState.h>
#include <winuser.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using screensavertest::MakerKey;
using screensavertest::ProductKey;
using screensavertest::TestScreensaver;

// Drives TestScreensaver objects directly: a test stores registry values or fills members, calls a
// method, and checks the members or the result. Some values are taken while the object is built
// and others by ReadSettings, so a test has to store a value before the step that reads it. The
// fixture points the registry at a temporary folder and deletes the common values afterwards,
// because environment, log, key state and help text are shared by the whole process. HotKeyTest
// adds one prepared app whose m_bActive shows whether an input ended the run. The later tests fill
// display modes, sizes and tuning by hand and so need no stored settings for them.
class ScreensaverAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This has to come before a test stores a value or builds an app, or they would use the
        // registry folder set before. The reset drops keys that an earlier test left held, since
        // DInput state belongs to no single app object.
        setenv("QUELLMOOR_REGISTRY_DIR", m_Registry.Path().c_str(), 1);
        DInput::Reset();
    }
    void TearDown() override
    {
        // Only these names are removed here. A test that stores another one, as the LogsRootDir
        // test does, has to delete it itself.
        for (const char* name : {"SoundsVolumePercentage", "GammaControl", "CurMonitor", "Language",
                                 "DisableOnMouseActivate", "MonitorAspectRatio", "AppPath"})
            DXUtil::DeleteRegistryValue(ProductKey(), name);
        for (const char* name : {"EnableShowFPS", "EnableVSync"})
            DXUtil::DeleteRegistryValue(MakerKey(), name);
    }
    // The text carries its type in front: in these tests "2: 30" is read as the number 30 and "3:
    // de" as the text "de". A failed ASSERT leaves only this helper, so the calling test still
    // runs on.
    static void SetProduct(const char* name, const char* value)
    {
        ASSERT_TRUE(SUCCEEDED(DXUtil::WriteRegistryString(HKEY_LOCAL_MACHINE, ProductKey(), name, value, false)));
    }
    // Values under this key are written bare, such as "1" or "/tmp/logs", without the type prefix
    // that the product's values have.
    static void SetMaker(const char* name, const char* value)
    {
        ASSERT_TRUE(SUCCEEDED(DXUtil::WriteRegistryString(HKEY_LOCAL_MACHINE, MakerKey(), name, value, false)));
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the path is valid for
    // both.
    TempFolder m_Registry{"screensaver-registry"};
};

// Other tests count on these numbers: a rejected volume has to come back as 100, a rejected gamma
// as 50 and a rejected aspect ratio as 4.
TEST_F(ScreensaverAppTest, SettingsWithoutAKeyKeepTheirDefaults)
{
    TestScreensaver app;
    app.ReadSettings();
    EXPECT_EQ(1, app.GetIntSetting("EnableMultiMonitorMode"));
    EXPECT_EQ(50, app.GetIntSetting("GammaControl"));
    EXPECT_EQ(1, app.GetIntSetting("DisableOnMouseActivate"));
    EXPECT_EQ(100, app.GetIntSetting("SoundsVolumePercentage"));
    EXPECT_EQ(4, app.GetIntSetting("MonitorAspectRatio"));
    EXPECT_EQ(1, app.GetIntSetting("HighQualityTextures"));
    EXPECT_EQ(0, app.GetIntSetting("CurMonitor"));
}

// The registry is outside input: wrong types and values out of range fall back, with a line in the log.
TEST_F(ScreensaverAppTest, StoredSettingsOfTheWrongTypeOrOutOfRangeFallBackToTheirDefaults)
{
    struct Case {
        const char* name;
        const char* stored;
        int expected;
        bool logged;
    };
    // A value out of range is replaced by the default and not moved to the nearest limit: a volume
    // of -1 gives 100, where clamping would give a low value. DisableOnMouseActivate keeps 7, so
    // it is not held to 0 and 1.
    const Case cases[] = {
        {"SoundsVolumePercentage", "2: 30", 30, false}, {"SoundsVolumePercentage", "2: 150", 100, true},
        {"SoundsVolumePercentage", "2: -1", 100, true}, {"GammaControl", "3: bright", 50, true},
        {"GammaControl", "1: 0.5", 50, true},           {"MonitorAspectRatio", "2: 6", 4, true},
        {"DisableOnMouseActivate", "2: 0", 0, false},   {"DisableOnMouseActivate", "2: 7", 7, false},
        {"CurMonitor", "3: second", 0, true},           {"CurMonitor", "2: 1", 1, false},
    };
    for (const Case& c : cases) {
        SetProduct(c.name, c.stored);
        TestScreensaver app;
        // The log keeps the lines of earlier cases, so the search starts at its present end.
        // Without the mark, the good CurMonitor value "2: 1" would find the line logged for "3:
        // second" just before it. Taking the mark after the constructor leaves out what that may
        // log.
        const size_t mark = MainLog.GetText().size();
        app.ReadSettings();
        EXPECT_EQ(c.expected, app.GetIntSetting(c.name)) << c.name << " = " << c.stored;
        const bool logged = MainLog.GetText().find(c.name, mark) != std::string::npos;
        EXPECT_EQ(c.logged, logged) << c.name << " = " << c.stored;
        DXUtil::DeleteRegistryValue(ProductKey(), c.name);
    }
}

TEST_F(ScreensaverAppTest, EveryReadStartsFromTheDefaultsAgain)
{
    SetProduct("SoundsVolumePercentage", "2: 20");
    TestScreensaver app;
    app.ReadSettings();
    EXPECT_EQ(20, app.GetIntSetting("SoundsVolumePercentage"));
    // The same object reads twice. With the value gone, the second read must give 100; a 20 would
    // mean that the old setting survived in the object.
    DXUtil::DeleteRegistryValue(ProductKey(), "SoundsVolumePercentage");
    app.ReadSettings();
    EXPECT_EQ(100, app.GetIntSetting("SoundsVolumePercentage"));
}

TEST_F(ScreensaverAppTest, LanguageIsTheStoredTextExactly)
{
    // The match is exact in case, length and type: "DE", "de " with a space at its end, and "de"
    // stored with the number prefix each give "en".
    const std::pair<const char*, const char*> cases[] = {
        {"3: de", "de"}, {"3: fr", "fr"}, {"3: ru", "ru"}, {"3: DE", "en"}, {"2: de", "en"}, {"3: de ", "en"},
    };
    for (const auto& [stored, language] : cases) {
        SetProduct("Language", stored);
        TestScreensaver app;
        EXPECT_STREQ(language, app.GetLanguage()) << stored;
    }
    // The loop leaves its last value stored, so it has to go before the missing value can be
    // tested.
    DXUtil::DeleteRegistryValue(ProductKey(), "Language");
    TestScreensaver app;
    EXPECT_STREQ("en", app.GetLanguage());
}

TEST_F(ScreensaverAppTest, SwitchesAndTheMakersKeys)
{
    // The switch is found behind another argument as well. The mode is set by the constructor, so
    // a temporary object is enough to check it.
    EXPECT_TRUE(TestScreensaver("/TESTINGMODE=1,1,1 /w").m_bWallpaperMode);
    // A path holds "/w" but is no switch.
    EXPECT_FALSE(TestScreensaver("/home/me/wallpapers").m_bWallpaperMode);
    // Switches are case-sensitive.
    EXPECT_FALSE(TestScreensaver("/W").m_bWallpaperMode);

    // Only the exact text "1" enables the key; "1 " and "11" leave it disabled. The "1" has to
    // stay last, because the wallpaper check after the loop needs the key enabled in the registry
    // to show that the mode alone disables it.
    const std::pair<const char*, bool> fps[] = {{"0", true}, {"1 ", true}, {"11", true}, {"1", false}};
    EXPECT_TRUE(TestScreensaver().m_bFPSKeyDisabled) << "EnableShowFPS missing";
    for (const auto& [stored, disabled] : fps) {
        SetMaker("EnableShowFPS", stored);
        EXPECT_EQ(disabled, TestScreensaver().m_bFPSKeyDisabled != 0) << stored;
    }
    EXPECT_TRUE(TestScreensaver("/w").m_bFPSKeyDisabled) << "never in wallpaper mode";

    EXPECT_TRUE(TestScreensaver().m_bVSync) << "EnableVSync missing keeps the default";
    SetMaker("EnableVSync", "0");
    EXPECT_FALSE(TestScreensaver().m_bVSync);
    SetMaker("EnableVSync", "1");
    EXPECT_TRUE(TestScreensaver().m_bVSync);
}

TEST_F(ScreensaverAppTest, LogsRootDirWithOrWithoutASeparatorGivesOnePath)
{
    // One app serves both checks although it is built before either value is stored, so
    // LogFilePath has to look the folder up at each call.
    TestScreensaver app;
    SetMaker("LogsRootDir", "/tmp/logs");
    const std::string plain = app.LogFilePath();
    // The separator is a backslash even behind a path with slashes. It is added only when the
    // stored folder does not end in one, so both forms give the same text.
    SetMaker("LogsRootDir", "/tmp/logs\\");
    EXPECT_EQ(plain, app.LogFilePath());
    EXPECT_EQ("/tmp/logs\\Quellmoor.log", plain);
    DXUtil::DeleteRegistryValue(MakerKey(), "LogsRootDir");
}

// Each kind of run keeps its own log in the user's state folder: a preview or the
// wallpaper never writes into a screensaver run's file.
TEST_F(ScreensaverAppTest, EachKindOfRunHasItsOwnLogInTheStateFolder)
{
    TempFolder state("state");
    const char* previous = std::getenv("XDG_STATE_HOME");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    const std::string kept = previous ? previous : "";
    setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    const std::string folder = (state.Path() / "quellmoor").string() + "\\";
    // A window id makes the run a preview, with one dash or two and in hexadecimal or decimal
    // (0x400007 is 4194311). "-window-idle" only begins like that switch and must stay an ordinary
    // run.
    const std::pair<const char*, const char*> cases[] = {
        {"", "Quellmoor.log"},
        {"-root", "Quellmoor.log"},
        {"-window-id 0x400007", "Quellmoor Preview.log"},
        {"--window-id 4194311", "Quellmoor Preview.log"},
        {"-window-idle", "Quellmoor.log"},
        {"/w", "Quellmoor Wallpaper.log"},
        {"/w /a", "Quellmoor Wallpaper.log"},
    };
    for (const auto& [commandLine, file] : cases)
        EXPECT_EQ(TestScreensaver(commandLine).LogFilePath(), folder + file) << commandLine;
    // Asking for the path also has to leave the folder in place, since the test itself creates
    // only its parent.
    EXPECT_TRUE(std::filesystem::is_directory(state.Path() / "quellmoor"));
    // A variable that was not set is removed again and not set to an empty text, so later tests
    // find the environment as it was.
    if (previous)
        setenv("XDG_STATE_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

// The hot keys of a screensaver run and what ends it. "closed" is the run's end:
// m_bActive cleared (and WM_CLOSE posted).
class HotKeyTest : public ScreensaverAppTest {
protected:
    // The order matters: the base sets the registry folder, EnableShowFPS has to be stored before
    // the constructor reads it, and the hot keys are registered on the finished app. The first
    // frame counts as drawn, since until then keys and buttons do not end the run.
    void SetUp() override
    {
        ScreensaverAppTest::SetUp();
        SetMaker("EnableShowFPS", "1");
        m_pApp = std::make_unique<TestScreensaver>();
        m_pApp->ReadSettings();
        m_pApp->RegisterHotKeys();
        m_pApp->m_bFirstFrameDrawn = 1;
    }
    // Sets the run active before each input, so one test can try several ending keys in a row.
    // True means that this input ended the run. Mouse buttons take the same path, with their own
    // message.
    bool Press(WPARAM key, UINT message = WM_KEYDOWN)
    {
        m_pApp->m_bActive = 1;
        m_pApp->OnKeyDown(nullptr, message, key, 0);
        return m_pApp->m_bActive == 0;
    }
    // A pointer, because the app may only be built in SetUp, after the registry values it reads.
    std::unique_ptr<TestScreensaver> m_pApp;
};

TEST_F(HotKeyTest, TheHelpListsTheKeysInOrder)
{
    // Each key text is followed by a space, so one comparison checks the keys, their order and
    // that there are no others.
    std::string keys;
    for (const HelpLine& line : m_pApp->m_HelpLines)
        keys += line.m_strKeyText + " ";
    EXPECT_EQ("F1 F M P S ", keys);
    EXPECT_EQ("- Show FPS", m_pApp->m_HelpLines[1].m_strDescription);

    TestScreensaver wallpaper("/w");
    wallpaper.RegisterHotKeys();
    keys.clear();
    for (const HelpLine& line : wallpaper.m_HelpLines)
        keys += line.m_strKeyText + " ";
    EXPECT_EQ("F1 M P ", keys) << "no F and no S in wallpaper mode";
}

TEST_F(HotKeyTest, HotKeysGoOnOtherKeysAndButtonsEndTheRun)
{
    EXPECT_FALSE(Press('F'));
    // The first press turns the display on and the second turns it off again; neither ends the
    // run.
    EXPECT_TRUE(m_pApp->m_bShowFPS);
    EXPECT_TRUE(m_pApp->m_bShowFPSChanged);
    EXPECT_FALSE(Press('F'));
    EXPECT_FALSE(m_pApp->m_bShowFPS);
    EXPECT_FALSE(Press('M'));
    EXPECT_FALSE(Press(VK_F1));
    EXPECT_FALSE(Press(VK_SNAPSHOT)) << "Print Screen takes a picture and the run goes on";
    EXPECT_TRUE(Press(VK_ESCAPE));
    EXPECT_TRUE(Press('Q'));
    EXPECT_TRUE(Press(0x0001 /* MK_LBUTTON */, WM_LBUTTONDOWN));
    // Checked before S is pressed, to show that Escape, Q and a mouse button end the run without
    // asking for the settings.
    EXPECT_FALSE(m_pApp->m_bOpenSettingsOnExit);
    EXPECT_TRUE(Press('S'));
    EXPECT_TRUE(m_pApp->m_bOpenSettingsOnExit);
    EXPECT_TRUE(m_pApp->m_bResetDeviceOnCleanup);
}

TEST_F(HotKeyTest, WithControlHeldHotKeysEndTheRunLikeAnyKey)
{
    // With Control down, F counts as an ordinary key: it ends the run and must not switch the
    // display as well.
    DInput::KeyDown(VK_CONTROL);
    EXPECT_TRUE(Press('F'));
    EXPECT_FALSE(m_pApp->m_bShowFPS);
    DInput::KeyUp(VK_CONTROL);
}

TEST_F(HotKeyTest, BeforeTheFirstFrameNothingEndsTheRun)
{
    m_pApp->m_bFirstFrameDrawn = 0;
    EXPECT_FALSE(Press(VK_ESCAPE));
    EXPECT_FALSE(Press(0x0001 /* MK_LBUTTON */, WM_LBUTTONDOWN));
    // OnMouseMove is called directly here and not through Press, so the flag has to be set by
    // hand.
    m_pApp->m_bActive = 1;
    EXPECT_TRUE(m_pApp->OnMouseMove(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5)));
    EXPECT_TRUE(m_pApp->m_bActive);
}

TEST_F(HotKeyTest, ADisabledFKeyEndsTheRun)
{
    // Set after RegisterHotKeys has run, so the flag has to be looked at when the key is pressed
    // and not only when it is registered.
    m_pApp->m_bFPSKeyDisabled = 1;
    EXPECT_TRUE(Press('F'));
}

TEST_F(HotKeyTest, TheMouseEndsTheRunOnlyWhenAllowedAndOnlyWhenItMoves)
{
    auto move = [this](int x, int y) {
        m_pApp->m_bActive = 1;
        m_pApp->OnMouseMove(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        return m_pApp->m_bActive == 0;
    };
    EXPECT_FALSE(move(10, 10)) << "DisableOnMouseActivate is 1 by default";
    EXPECT_FALSE(move(300, 10));
    SetProduct("DisableOnMouseActivate", "2: 0");
    m_pApp->ReadSettings();
    // The moves made while the mouse was ignored must not count as a last position: measured from
    // (300, 10), this one would end the run. It only records (10, 10), which the next two calls
    // are compared with.
    EXPECT_FALSE(move(10, 10)) << "the first position is taken";
    EXPECT_FALSE(move(10, 10));
    EXPECT_TRUE(move(11, 10)) << "one pixel is enough";
}

// The process goes on to its normal clean-up: the close is kept for after loading.
TEST_F(ScreensaverAppTest, ACloseWhileLoadingIsKeptForTheEndOfLoading)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "ScreensaverAppTest";
    RegisterClassA(&windowClass);
    TestScreensaver app;
    app.m_hWnd = CreateWindowExA(0, "ScreensaverAppTest", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, app.m_hWnd);
    app.m_bActive = 1;
    // Posting only queues the message. It is handled when OnLoadingProgress looks at the queue,
    // which has to note the close and leave the run active.
    PostMessageA(app.m_hWnd, WM_CLOSE, 0, 0);
    app.OnLoadingProgress(0, 10);
    EXPECT_TRUE(app.m_bActive) << "the run goes on loading";
    EXPECT_TRUE(app.m_bCloseWhileLoading) << "and ends once loading is done";
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "the close was taken from the queue";
    DestroyWindow(app.m_hWnd);
}

// Two adapters, each with 640x480, 1024x768 and 1920x1080, the desktop at 1920x1080.
void FillModes(TestScreensaver& app)
{
    for (DWORD a = 0; a < 2; ++a) {
        D3DAdapterInfo& adapter = app.m_Adapters[a];
        adapter.dwNumDevices = 1;
        adapter.d3ddmDesktop = {1920, 1080, 60, D3DFMT_X8R8G8B8};
        D3DDeviceInfo& device = adapter.devices[0];
        device.dwNumModes = 3;
        // The tests compare positions in this list: 0 is 640x480, 1 is 1024x768 and 2 is the
        // desktop's size.
        const DWORD sizes[3][2] = {{640, 480}, {1024, 768}, {1920, 1080}};
        for (DWORD m = 0; m < 3; ++m)
            device.modes[m] = {sizes[m][0], sizes[m][1], D3DFMT_X8R8G8B8, 0, D3DFMT_D24S8};
    }
    app.m_dwNumAdapters = 2;
}

TEST_F(ScreensaverAppTest, DisplayModesByMonitorWithThePlainSettingsAsFallback)
{
    TestScreensaver app;
    FillModes(app);
    // Written straight into the settings, without the registry. The names without a number serve
    // monitor 0 here, and those ending in 1 belong to monitor 1. No ModeFormat1 is given, yet
    // monitor 1 still has to find its 1024x768.
    app.m_Settings.Get("ModeWidth") = CSettingsValue(640);
    app.m_Settings.Get("ModeHeight") = CSettingsValue(480);
    app.m_Settings.Get("ModeFormat") = CSettingsValue(static_cast<int>(D3DFMT_X8R8G8B8));
    app.m_Settings.Get("ModeWidth1") = CSettingsValue(1024);
    app.m_Settings.Get("ModeHeight1") = CSettingsValue(768);
    app.SelectDisplayMode(0);
    app.SelectDisplayMode(1);
    EXPECT_EQ(0u, app.m_Adapters[0].devices[0].dwCurrentMode) << "monitor 0 takes the plain 640x480";
    EXPECT_EQ(1u, app.m_Adapters[1].devices[0].dwCurrentMode) << "monitor 1 has its own 1024x768";

    // The 1024x768 for monitor 1 is still set, so this shows that the desktop switch outranks a
    // chosen mode.
    app.m_Settings.Get("UseDesktopRes1") = CSettingsValue(1);
    app.SelectDisplayMode(1);
    EXPECT_EQ(2u, app.m_Adapters[1].devices[0].dwCurrentMode) << "the desktop's mode";
    // A mode the list lacks (no settings at all): the X server's mode stays, so the desktop's.
    TestScreensaver fresh;
    FillModes(fresh);
    fresh.SelectDisplayMode(0);
    EXPECT_EQ(2u, fresh.m_Adapters[0].devices[0].dwCurrentMode);
    TestScreensaver wallpaper("/w");
    FillModes(wallpaper);
    // 640x480 is in the list and an ordinary run would take it as position 0, so position 2 can
    // only come from wallpaper mode.
    wallpaper.m_Settings.Get("ModeWidth") = CSettingsValue(640);
    wallpaper.m_Settings.Get("ModeHeight") = CSettingsValue(480);
    wallpaper.m_Settings.Get("ModeFormat") = CSettingsValue(static_cast<int>(D3DFMT_X8R8G8B8));
    wallpaper.SelectDisplayMode(0);
    EXPECT_EQ(2u, wallpaper.m_Adapters[0].devices[0].dwCurrentMode) << "wallpaper mode always takes the desktop's";
}

TEST_F(ScreensaverAppTest, LowQualityTexturesAreHalvedButNeverVanish)
{
    TestScreensaver app;
    struct Case {
        UINT width, height, expectedWidth, expectedHeight;
    };
    // Each side is halved on its own and rounded down, but not below 1: 513x257 gives 256x128, and
    // 2x1 gives 1x1 where plain halving would make the height 0.
    const Case cases[] = {{1, 1, 1, 1}, {513, 257, 256, 128}, {2, 1, 1, 1}, {1024, 512, 512, 256}};
    app.m_bHighQualityTextures = 0;
    for (const Case& c : cases) {
        UINT w = c.width, h = c.height;
        app.ModifyTextureSize("texture", w, h);
        EXPECT_EQ(c.expectedWidth, w) << c.width << "x" << c.height;
        EXPECT_EQ(c.expectedHeight, h) << c.width << "x" << c.height;
    }
    app.m_bHighQualityTextures = 1;
    UINT w = 513, h = 257;
    app.ModifyTextureSize("texture", w, h);
    EXPECT_EQ(513u, w);
    EXPECT_EQ(257u, h);
}

TEST_F(ScreensaverAppTest, MonitorAspectRatioBySetting)
{
    TestScreensaver app;
    // 1920 / 1200 is 1.6, the ratio expected for setting 4, the default.
    app.m_Adapters[0].d3ddmDesktop.Width = 1920;
    app.m_Adapters[0].d3ddmDesktop.Height = 1200;
    const std::pair<int, float> cases[] = {{0, 1.25f}, {1, 4.0f / 3}, {2, 16.0f / 9}, {3, 1.6f},
                                           {4, 1.6f},  {5, 7.0f / 3}, {9, 4.0f / 3}};
    for (const auto& [setting, ratio] : cases) {
        // Writing the setting directly passes by the range check of ReadSettings, so even 9 gets
        // through; it has to give 4:3, as setting 1 does.
        app.m_Settings.Get("MonitorAspectRatio") = CSettingsValue(setting);
        EXPECT_FLOAT_EQ(ratio, app.GetMonitorAspectRatio()) << setting;
    }
}

TEST_F(ScreensaverAppTest, HelpLinesTakeARowEachAndSkipEmptyTexts)
{
    TestScreensaver app;
    app.m_fScaleX = app.m_fScaleY = 1.0f;
    app.m_PresentParams.BackBufferWidth = 640; // spacing 1.5: rows 15 + 3 apart
    auto none = [](intptr_t) { return true; };
    app.AddHelpLine('A', 0, WM_KEYDOWN, "A", "- first", none, 'A');
    app.AddHelpLine('B', 0, WM_KEYDOWN, "B", "", none, 'B');
    app.AddHelpLine('C', 0, WM_KEYDOWN, "C", "- third", none, 'C');
    app.DrawHelpLines(0xFF2E5E93, 37, 645, 15);
    const std::vector<CachedText::Item>& items = app.m_Text.GetItems();
    // Two lines with a key and a description each make four items, so items[2] is the key of the
    // third line. The line with the empty text takes no row either: C stands 18 below A, not 36.
    ASSERT_EQ(4u, items.size());
    EXPECT_EQ("A", items[0].m_sText);
    EXPECT_EQ("C", items[2].m_sText);
    EXPECT_NEAR(18.0f, items[2].m_fY - items[0].m_fY, 0.01f);
    EXPECT_NEAR(20.0f, items[1].m_fX - items[0].m_fX, 0.01f) << "descriptions 20 pixels right of the keys";
    app.m_PresentParams.BackBufferWidth = 1920;
    EXPECT_FLOAT_EQ(1.0f, app.LineSpacing());
}

TEST_F(ScreensaverAppTest, F1ShowsTheListLineByLine)
{
    TestScreensaver app;
    app.m_fScaleX = app.m_fScaleY = 1.0f;
    app.m_PresentParams.BackBufferWidth = 1024;
    app.m_Tuning.LoadFromText("LogoColorR 235 (int)\nLogoColorG 102 (int)\nLogoColorB 77 (int)\n");
    // Has to be stored before withFps is built, or F would be disabled and the list would have
    // four keys instead of five.
    SetMaker("EnableShowFPS", "1");
    TestScreensaver withFps;
    withFps.m_Tuning.LoadFromText("LogoColorR 235 (int)\n");
    withFps.RegisterHotKeys();
    CHelpText& help = CHelpText::Instance();
    // The help text is one object for the whole process, so it is emptied before the count and
    // again at the end for the tests that follow.
    help.GetLines().clear();
    withFps.ShowHelp();
    const std::vector<CHelpText::Line>& lines = help.GetLines();
    ASSERT_EQ(10u, lines.size()) << "five keys, two columns";
    const float start = lines[0].m_fStart;
    for (size_t k = 0; k < 5; ++k) {
        // Even positions hold the key column. Each row starts 0.1 later and lives 0.25 less than
        // the one above, so the fifth starts at start + 0.4 with a lifetime of 6.0.
        EXPECT_NEAR(start + 0.1f * k, lines[2 * k].m_fStart, 1e-4f) << k;
        EXPECT_NEAR(7.0f - 0.25f * k, lines[2 * k].m_fLifetime, 1e-4f) << k;
    }
    EXPECT_NEAR(235 / 255.0f, lines[0].m_Color.r, 1e-4f);
    help.GetLines().clear();
}

TEST_F(ScreensaverAppTest, ScreenshotsTakeTheFirstFreeNumber)
{
    TempFolder home("screenshot-home");
    // The folder is made beforehand, and both variables point into the temporary home, so the
    // user's own pictures and folder settings stay out of the test.
    std::filesystem::create_directories(home.Path() / "Pictures");
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
    const std::string first = MakeScreenshotName("Quellmoor");
    EXPECT_NE(std::string::npos, first.find("Quellmoor Screenshot 01.jpg")) << first;
    // Number 03 is left free between taken ones: the name has to fill the gap and not go on after
    // the highest number, which would give 05. Each stream is a temporary that closes at once, so
    // the files exist before the next name is made.
    for (const char* taken :
         {"Quellmoor Screenshot 01.jpg", "Quellmoor Screenshot 02.jpg", "Quellmoor Screenshot 04.jpg"})
        std::ofstream(home.Path() / "Pictures" / taken) << "x";
    EXPECT_NE(std::string::npos, MakeScreenshotName("Quellmoor").find("Quellmoor Screenshot 03.jpg"));
}

TEST_F(ScreensaverAppTest, InstalledFilesAreFilesAndAppPathComesFirst)
{
    TempFolder work("install-current"), installed("install-apppath");
    // Declared after the two temporary folders, so it is destroyed before them.
    const WorkingFolder inWork(work.Path());
    TestScreensaver app;
    std::filesystem::create_directory(work.Path() / "quellmoor.sss");
    EXPECT_EQ("", app.GetInstallFolder("quellmoor.sss")) << "a folder of that name is not the file";
    std::filesystem::remove(work.Path() / "quellmoor.sss");
    std::ofstream(work.Path() / "quellmoor.sss") << "pack";
    EXPECT_NE(std::string::npos, app.GetInstallFolder("quellmoor.sss").find(work.Path().string()));

    std::ofstream(installed.Path() / "quellmoor.sss") << "pack";
    // Both folders now hold the file, so the result shows which one is asked first. The app was
    // built before this value was stored, so AppPath has to be read at the call.
    SetProduct("AppPath", installed.Path().c_str());
    EXPECT_EQ(installed.Path().string() + "\\quellmoor.sss", app.GetInstallFolder("quellmoor.sss"));
    // Gives the folder alone, with the separator at its end, where GetInstallFolder gives the path
    // of the file.
    EXPECT_EQ(installed.Path().string() + "\\", app.CheckSceneFile());
}

} // namespace
