// Apart from the layer's other files: Xlib and the Windows headers both name BOOL.
#include "DesktopWindow.h"

#include <PlatformLog.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qmwindow {

bool MarkDesktopWindow(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        QmPlatformLog("The wallpaper's desktop window needs an X display\n");
        return false;
    }
    Display* display = info.info.x11.display;
    const Window xWindow = info.info.x11.window;
    const auto atom = [display](const char* name) { return XInternAtom(display, name, False); };

    // Read by the window manager when the window is mapped.
    Atom type = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    XChangeProperty(display, xWindow, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    Atom states[] = {atom("_NET_WM_STATE_BELOW"), atom("_NET_WM_STATE_STICKY"), atom("_NET_WM_STATE_SKIP_TASKBAR"),
                     atom("_NET_WM_STATE_SKIP_PAGER")};
    XChangeProperty(display, xWindow, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states), 4);
    long allDesktops = 0xFFFFFFFF;
    XChangeProperty(display, xWindow, atom("_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&allDesktops), 1);
    // Clicks and keys belong to the desktop's icons, not to the wallpaper.
    XWMHints* hints = XAllocWMHints();
    if (hints) {
        hints->flags = InputHint;
        hints->input = False;
        XSetWMHints(display, xWindow, hints);
        XFree(hints);
    }
    XFlush(display);
    return true;
}

} // namespace qmwindow
