#include "XServer.h"

#include <PlatformLog.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

#include <csignal>
#include <cstdlib>

namespace qmpower {
namespace {

Display* g_pDisplay = nullptr;
bool g_bTriedDisplay = false;
// What this process changed of DPMS, to put back on every way out.
bool g_bForcedOff = false;
bool g_bEnabledDpms = false;

void RestoreDpms()
{
    // Nothing to put back: the server is left alone, as it may be gone already (the
    // session ended), and Xlib ends the process with an error on a dead connection.
    if (!g_pDisplay || !(g_bForcedOff || g_bEnabledDpms))
        return;
    if (g_bForcedOff)
        DPMSForceLevel(g_pDisplay, DPMSModeOn);
    if (g_bEnabledDpms)
        DPMSDisable(g_pDisplay);
    g_bForcedOff = g_bEnabledDpms = false;
    XFlush(g_pDisplay);
}

// A crash must not leave the monitors dark: the fatal signals switch them on
// again first, then the signal goes on to whoever handled it before.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_PreviousActions[sizeof(kFatalSignals) / sizeof(kFatalSignals[0])];

void OnFatalSignal(int signal)
{
    RestoreDpms();
    for (size_t i = 0; i < sizeof(kFatalSignals) / sizeof(kFatalSignals[0]); ++i)
        if (kFatalSignals[i] == signal)
            sigaction(signal, &g_PreviousActions[i], nullptr);
    raise(signal);
}

void RestoreOnCrash()
{
    static bool s_bInstalled = false;
    if (s_bInstalled)
        return;
    s_bInstalled = true;
    struct sigaction action = {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof(kFatalSignals) / sizeof(kFatalSignals[0]); ++i)
        sigaction(kFatalSignals[i], &action, &g_PreviousActions[i]);
}

Display* XDisplayOrNull()
{
    if (!g_bTriedDisplay) {
        g_bTriedDisplay = true;
        const char* name = std::getenv("DISPLAY");
        g_pDisplay = name && *name ? XOpenDisplay(nullptr) : nullptr;
        if (!g_pDisplay)
            QmPlatformLog("Power: no X display; idle time, screen saver settings and monitor power are unavailable\n");
        else
            std::atexit(RestoreDpms);
    }
    return g_pDisplay;
}

bool HasDpms(Display* display)
{
    int event = 0, error = 0;
    return DPMSQueryExtension(display, &event, &error) && DPMSCapable(display);
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The daemon marks a window of its own with its version while it runs; the status
// it leaves on the root window when it is ended (or killed) while the screen is dark
// says nothing any more.
bool ScreensaverDaemonRuns(Display* display)
{
    const Atom version = XInternAtom(display, "_SCREENSAVER_VERSION", True);
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (version == None || !XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    // Any of those windows can go before it is asked: its error is no reason to end.
    XSync(display, False);
    const XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        found = XGetWindowProperty(display, children[i], version, 0, 0, False, XA_STRING, &type, &format, &items,
                                   &after, &data) == Success &&
                type == XA_STRING;
        if (data)
            XFree(data);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    if (children)
        XFree(children);
    return found;
}

} // namespace

bool XIdleMilliseconds(unsigned long& milliseconds)
{
    Display* display = XDisplayOrNull();
    int event = 0, error = 0;
    if (!display || !XScreenSaverQueryExtension(display, &event, &error))
        return false;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    const bool known = info && XScreenSaverQueryInfo(display, DefaultRootWindow(display), info);
    if (known)
        milliseconds = info->idle;
    if (info)
        XFree(info);
    return known;
}

bool XScreenSaverTimeout(int& seconds)
{
    Display* display = XDisplayOrNull();
    if (!display)
        return false;
    int interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(display, &seconds, &interval, &blanking, &exposures);
    return true;
}

bool XDpmsOffTimeout(unsigned& seconds)
{
    Display* display = XDisplayOrNull();
    CARD16 standby = 0, suspend = 0, off = 0, level = 0;
    BOOL enabled = False;
    if (!display || !HasDpms(display) || !DPMSGetTimeouts(display, &standby, &suspend, &off))
        return false;
    DPMSInfo(display, &level, &enabled);
    seconds = enabled ? off : 0;
    return true;
}

bool XSetMonitorPower(long state)
{
    Display* display = XDisplayOrNull();
    if (!display)
        return false;
    static bool s_bReported = false;
    if (!HasDpms(display)) {
        if (!s_bReported)
            QmPlatformLog("Power: the X server has no DPMS; the monitor stays on\n");
        s_bReported = true;
        return false;
    }
    if (state == -1) {
        RestoreDpms();
        return true;
    }
    CARD16 level = 0;
    BOOL enabled = False;
    DPMSInfo(display, &level, &enabled);
    if (!enabled) {
        DPMSEnable(display);
        g_bEnabledDpms = true;
    }
    RestoreOnCrash();
    DPMSForceLevel(display, state == 2 ? DPMSModeOff : DPMSModeStandby);
    g_bForcedOff = true;
    XFlush(display);
    return true;
}

bool XMonitorsOn(bool& on)
{
    Display* display = XDisplayOrNull();
    CARD16 level = 0;
    BOOL enabled = False;
    if (!display || !HasDpms(display) || !DPMSInfo(display, &level, &enabled))
        return false;
    on = !enabled || level == DPMSModeOn;
    return true;
}

bool XScreenSaverShows(bool& shows)
{
    Display* display = XDisplayOrNull();
    if (!display)
        return false;
    shows = false;
    int event = 0, error = 0;
    if (XScreenSaverQueryExtension(display, &event, &error)) {
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        if (info && XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
            shows = info->state == ScreenSaverOn;
        if (info)
            XFree(info);
    }
    // A daemon's status: the first number is 0 while it waits, else why the screen is dark.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom status = XInternAtom(display, "_SCREENSAVER_STATUS", True);
    if (status != None &&
        XGetWindowProperty(display, DefaultRootWindow(display), status, 0, 1, False, XA_INTEGER, &type, &format, &count,
                           &after, &data) == Success &&
        type == XA_INTEGER && format == 32 && count >= 1 && reinterpret_cast<const long*>(data)[0] != 0)
        shows = shows || ScreensaverDaemonRuns(display);
    if (data)
        XFree(data);
    return true;
}

} // namespace qmpower
