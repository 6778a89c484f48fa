#include "DaemonWindow.h"

#include <XErrors.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <cstring>

// The X window a screensaver daemon handed over, 0 for none. The daemon's
// XSCREENSAVER_WINDOW is its virtual root: "-root" means that window when it is set.
unsigned long DaemonWindow(int argc, char** argv)
{
    const char* virtualRoot = std::getenv("XSCREENSAVER_WINDOW");
    const unsigned long daemonWindow = virtualRoot && *virtualRoot ? std::strtoul(virtualRoot, nullptr, 0) : 0;
    for (int i = 1; i < argc; ++i) {
        // XScreenSaver 6 writes its switches with two dashes.
        const char* name = argv[i][0] == '-' && argv[i][1] == '-' ? argv[i] + 1 : argv[i];
        if (std::strcmp(name, "-window-id") == 0 && i + 1 < argc)
            return std::strtoul(argv[i + 1], nullptr, 0);
        if (std::strcmp(name, "-root") == 0 && !daemonWindow) {
            Display* display = XOpenDisplay(nullptr);
            if (!display)
                return 0;
            const unsigned long root = DefaultRootWindow(display);
            XCloseDisplay(display);
            return root;
        }
    }
    return daemonWindow;
}

namespace {
bool g_bWindowError = false;

int TrapWindowError(Display*, XErrorEvent*)
{
    g_bWindowError = true;
    return 0;
}
} // namespace

bool DaemonWindowExists(unsigned long window)
{
    // Without a display nothing can be asked; the framework then says there is none.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return true;
    XSync(display, False);
    g_bWindowError = false;
    const auto previous = XSetErrorHandler(TrapWindowError);
    XWindowAttributes attributes{};
    const Status status = XGetWindowAttributes(display, window, &attributes);
    XSync(display, False);
    XSetErrorHandler(previous);
    const bool exists = status != 0 && !g_bWindowError;
    XCloseDisplay(display);
    return exists;
}

// Monitors are counted over the X screens in order, so that a daemon's program on
// the second screen of two is monitor 2 too.
int DaemonWindowMonitor(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    // The daemon may destroy its window at any moment.
    qmwindow::TolerateXErrors();
    XWindowAttributes attributes = {};
    int x = -1, y = -1, screen = 0;
    Window child = 0;
    bool placed = XGetWindowAttributes(display, window, &attributes) != 0;
    if (placed) {
        screen = XScreenNumberOfScreen(attributes.screen);
        placed = XTranslateCoordinates(display, window, RootWindow(display, screen), attributes.width / 2,
                                       attributes.height / 2, &x, &y, &child);
    }
    int number = 0, found = 0;
    for (int s = 0; placed && s <= screen && !found; ++s) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(display, RootWindow(display, s), True, &count);
        for (int i = 0; i < count && !found; ++i) {
            ++number;
            const XRRMonitorInfo& m = monitors[i];
            if (s == screen && x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height)
                found = number;
        }
        if (monitors)
            XRRFreeMonitors(monitors);
    }
    XCloseDisplay(display);
    return found;
}
