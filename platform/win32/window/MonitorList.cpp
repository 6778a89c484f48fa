#include "MonitorList.h"

#include "WindowTable.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kCommonHz = 60;

// SDL's current mode says 0 Hz where the X server does not tell (Xvfb): taken as the common 60 Hz.
int DisplayHz(int display)
{
    SDL_DisplayMode mode{};
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0)
        return kCommonHz;
    return mode.refresh_rate;
}

int SDLDisplayOf(const RECT& rect)
{
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) == 0 && bounds.x == rect.left && bounds.y == rect.top &&
            bounds.w == rect.right - rect.left && bounds.h == rect.bottom - rect.top)
            return i;
    }
    return -1;
}

std::vector<QmMonitor> SDLMonitors()
{
    std::vector<QmMonitor> monitors;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) != 0)
            continue;
        const char* name = SDL_GetDisplayName(i);
        monitors.push_back(
            {{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h}, DisplayHz(i), name ? name : "", i});
    }
    return monitors;
}

// The RandR monitors of the default screen, primary first; empty when the
// server keeps no monitor list.
std::vector<QmMonitor> RandRMonitors()
{
    std::vector<QmMonitor> monitors;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return monitors;
    // A connection of its own for each look: monitors are asked for now and then, and
    // a connection kept would outlive the X server it was made to.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return monitors;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
        major * 100 + minor < 105) {
        XCloseDisplay(display);
        return monitors;
    }
    int count = 0;
    XRRMonitorInfo* found = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = found[i];
        if (m.width <= 0 || m.height <= 0)
            continue;
        char* atomName = m.name ? XGetAtomName(display, m.name) : nullptr;
        QmMonitor monitor = {{m.x, m.y, m.x + m.width, m.y + m.height}, kCommonHz, atomName ? atomName : "", -1};
        if (atomName)
            XFree(atomName);
        monitor.sdlDisplay = SDLDisplayOf(monitor.rect);
        monitor.hz = DisplayHz(monitor.sdlDisplay);
        auto at = m.primary ? monitors.begin() : monitors.end();
        monitors.insert(at, monitor);
    }
    if (found)
        XRRFreeMonitors(found);
    XCloseDisplay(display);
    return monitors;
}

} // namespace

std::vector<QmMonitor> QmListMonitors()
{
    if (!qmwindow::VideoRunning() || SDL_GetNumVideoDisplays() <= 0)
        return {{{0, 0, 1024, 768}, kCommonHz, "", -1}};
    // Kept for a moment: some callers ask for every frame, and each look is a round trip to the server.
    constexpr Uint32 kFreshMs = 1000;
    static std::vector<QmMonitor> s_Monitors;
    static std::string s_Display;
    static Uint32 s_Taken = 0;
    const char* name = std::getenv("DISPLAY");
    const std::string display = name ? name : "";
    const Uint32 now = SDL_GetTicks();
    if (!s_Monitors.empty() && display == s_Display && now - s_Taken < kFreshMs)
        return s_Monitors;
    std::vector<QmMonitor> monitors = RandRMonitors();
    if (monitors.empty())
        monitors = SDLMonitors();
    s_Monitors = monitors;
    s_Display = display;
    s_Taken = now;
    return monitors;
}
