#include "DaemonWindow.h"

#include <X11/Xlib.h>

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
