// What a screensaver daemon leaves on the root window counts only while the daemon
// runs: a status of "blanked" left by a daemon that was ended in the dark would
// otherwise pause the wallpaper until the X server ends.
#include <gtest/gtest.h>

#include <XServer.h>

#include "D3DApplication/XServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace {

using d3dapptest::XServer;

class ScreensaverStatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QM_REQUIRE_XVFB(m_Server);
        setenv("DISPLAY", m_Server.Name().c_str(), 1);
        m_pDisplay = XOpenDisplay(m_Server.Name().c_str());
        ASSERT_NE(nullptr, m_pDisplay);
    }
    void TearDown() override
    {
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
    }

    // The daemon's status: why the screen is dark (an atom), or 0 while it waits.
    void SetStatus(const char* state)
    {
        const long status[3] = {state ? long(XInternAtom(m_pDisplay, state, False)) : 0L, 0L, 0L};
        XChangeProperty(m_pDisplay, DefaultRootWindow(m_pDisplay),
                        XInternAtom(m_pDisplay, "_SCREENSAVER_STATUS", False), XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(status), 3);
        XSync(m_pDisplay, False);
    }
    // The window a running daemon marks with its version.
    void StartDaemonWindow()
    {
        const Window window = XCreateSimpleWindow(m_pDisplay, DefaultRootWindow(m_pDisplay), 0, 0, 1, 1, 0, 0, 0);
        const char version[] = "6.06";
        XChangeProperty(m_pDisplay, window, XInternAtom(m_pDisplay, "_SCREENSAVER_VERSION", False), XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(version), sizeof(version) - 1);
        XSync(m_pDisplay, False);
    }
    bool Shows()
    {
        bool shows = true;
        EXPECT_TRUE(qmpower::XScreenSaverShows(shows));
        return shows;
    }

    XServer m_Server{640, 480};
    Display* m_pDisplay = nullptr;
};

TEST_F(ScreensaverStatusTest, ADaemonsStatusCountsOnlyWhileTheDaemonRuns)
{
    SetStatus("BLANK");
    EXPECT_FALSE(Shows()) << "a status left by an ended daemon";

    StartDaemonWindow();
    EXPECT_TRUE(Shows()) << "the running daemon has blanked the screen";
    SetStatus("LOCK");
    EXPECT_TRUE(Shows()) << "the running daemon has locked the screen";
    SetStatus(nullptr);
    EXPECT_FALSE(Shows()) << "the running daemon waits";
}

} // namespace
