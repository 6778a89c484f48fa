// The wallpaper's root-background output on a virtual X server: the frame and
// its copies on the monitors it does not cover, and the user's background put
// back by a stop, kept when another program set a new one, and put back from
// a fatal-signal handler.
// gtest first: Xlib defines None.
#include <gtest/gtest.h>

#include "RenderToDesktop.h"
#include "XServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using d3dapptest::RootPicture;
using d3dapptest::SetRootBackground;

constexpr unsigned long kUserColour = 0x336699, kOtherColour = 0x996633;
constexpr uint32_t kLeft = 0xC02020, kRight = 0x20C020;

class RootBackgroundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QM_REQUIRE_XVFB(m_Server);
        setenv("DISPLAY", m_Server.Name().c_str(), 1);
        m_pDisplay = XOpenDisplay(m_Server.Name().c_str());
        ASSERT_NE(nullptr, m_pDisplay);
        m_Root = DefaultRootWindow(m_pDisplay);
    }
    void TearDown() override
    {
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
    }

    unsigned long ScreenAt(int x, int y)
    {
        XImage* image = XGetImage(m_pDisplay, m_Root, x, y, 1, 1, AllPlanes, ZPixmap);
        const unsigned long pixel = image ? XGetPixel(image, 0, 0) & 0xFFFFFF : 0;
        if (image)
            XDestroyImage(image);
        return pixel;
    }
    // The wallpaper's output with one frame shown: 512 x 768, red on its left half, green on its right.
    void ShowFrame(RenderToDesktop& desktop, bool everyMonitor)
    {
        ASSERT_EQ(S_OK, desktop.SaveDesktop());
        desktop.m_pRootRenderer = new RootBackgroundRenderer();
        ASSERT_EQ(S_OK, desktop.m_pRootRenderer->Init(512, 768, 0, 0, everyMonitor));
        desktop.m_pRenderer = desktop.m_pRootRenderer;
        desktop.m_bReady = true;
        std::vector<uint32_t> frame(512 * 768);
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 512; ++x)
                frame[y * 512 + x] = x < 256 ? kLeft : kRight;
        ASSERT_EQ(S_OK, desktop.m_pRenderer->Update(frame.data()));
        ASSERT_EQ(S_OK, desktop.ApplyBackground());
    }

    d3dapptest::XServer m_Server{1024, 768};
    Display* m_pDisplay = nullptr;
    Window m_Root = 0;
};

TEST_F(RootBackgroundTest, TheFrameShowsOnEveryMonitorAndAStopPutsTheUsersBackgroundBack)
{
    // Two monitors side by side; the left one takes the server's only output.
    XRRScreenResources* resources = XRRGetScreenResources(m_pDisplay, m_Root);
    ASSERT_NE(nullptr, resources);
    ASSERT_GE(resources->noutput, 1);
    RROutput output = resources->outputs[0];
    for (int half = 0; half < 2; ++half) {
        XRRMonitorInfo monitor = {};
        monitor.name = XInternAtom(m_pDisplay, half == 0 ? "TEST-LEFT" : "TEST-RIGHT", False);
        monitor.x = half * 512;
        monitor.width = 512;
        monitor.height = 768;
        monitor.noutput = half == 0 ? 1 : 0;
        monitor.outputs = half == 0 ? &output : nullptr;
        XRRSetMonitor(m_pDisplay, m_Root, &monitor);
    }
    XRRFreeScreenResources(resources);
    XSync(m_pDisplay, False);
    ASSERT_EQ(2u, qmwindow::DesktopMonitors().size());

    const Pixmap user = SetRootBackground(m_pDisplay, kUserColour);
    RenderToDesktop desktop;
    ShowFrame(desktop, true);
    EXPECT_NE(user, RootPicture(m_pDisplay));
    EXPECT_EQ(kLeft, ScreenAt(100, 100));
    EXPECT_EQ(kRight, ScreenAt(400, 700));
    EXPECT_EQ(kLeft, ScreenAt(612, 100)) << "the right monitor shows a copy";
    EXPECT_EQ(kRight, ScreenAt(900, 700));

    ASSERT_EQ(S_OK, desktop.RestoreDesktop());
    EXPECT_EQ(user, RootPicture(m_pDisplay));
    EXPECT_EQ(kUserColour, ScreenAt(100, 100));
    EXPECT_EQ(kUserColour, ScreenAt(900, 700));
}

TEST_F(RootBackgroundTest, OnTheFirstMonitorAloneNothingIsCopied)
{
    SetRootBackground(m_pDisplay, kUserColour);
    RenderToDesktop desktop;
    ShowFrame(desktop, false);
    EXPECT_EQ(kLeft, ScreenAt(100, 100));
    // Outside the frame the picture is black: the root shows it, not a copy of the frame.
    EXPECT_EQ(0u, ScreenAt(700, 100));
    EXPECT_EQ(0u, ScreenAt(900, 700));
}

TEST_F(RootBackgroundTest, ABackgroundAnotherProgramSetMeanwhileStays)
{
    SetRootBackground(m_pDisplay, kUserColour);
    RenderToDesktop desktop;
    ShowFrame(desktop, false);
    EXPECT_FALSE(qmwindow::RootPictureReplaced());
    const Pixmap other = SetRootBackground(m_pDisplay, kOtherColour);
    EXPECT_TRUE(qmwindow::RootPictureReplaced());
    ASSERT_EQ(S_OK, desktop.RestoreDesktop());
    EXPECT_EQ(other, RootPicture(m_pDisplay));
    EXPECT_EQ(kOtherColour, ScreenAt(100, 100));
}

TEST_F(RootBackgroundTest, WithoutABackgroundOfTheUsersTheServersOwnComesBack)
{
    const unsigned long plain = ScreenAt(100, 100);
    RenderToDesktop desktop;
    ShowFrame(desktop, false);
    EXPECT_EQ(kLeft, ScreenAt(100, 100));
    ASSERT_EQ(S_OK, desktop.RestoreDesktop());
    EXPECT_EQ(0u, RootPicture(m_pDisplay));
    EXPECT_EQ(plain, ScreenAt(100, 100));
}

// What the crash handler calls: raw requests on a connection of their own.
TEST_F(RootBackgroundTest, TheRestoreFromASignalHandlerPutsTheUsersBackgroundBack)
{
    const Pixmap user = SetRootBackground(m_pDisplay, kUserColour);
    RenderToDesktop desktop;
    ShowFrame(desktop, false);
    qmwindow::RestoreRootBackgroundFromSignal();
    // The server reads the other connection's requests in its own time.
    for (int attempt = 0; attempt < 50 && ScreenAt(100, 100) != kUserColour; ++attempt)
        usleep(100 * 1000);
    EXPECT_EQ(kUserColour, ScreenAt(100, 100));
    EXPECT_EQ(user, RootPicture(m_pDisplay));
}

} // namespace
