// Apart from the layer's other files: Xlib and the Windows headers both name BOOL.
#include "XErrors.h"

#include <PlatformLog.h>

#include <X11/Xlib.h>

namespace qmwindow {
namespace {

// Xlib's default handler exits; the renderer logs the first error and goes on
// to its clean end (the daemon sends SIGTERM right before it destroys the window).
int OnXError(Display* display, XErrorEvent* error)
{
    static bool s_bReported = false;
    if (!s_bReported) {
        char text[256] = {};
        XGetErrorText(display, error->error_code, text, sizeof(text));
        QmPlatformLog("X error on a foreign window (request %u): %s\n", error->request_code, text);
        s_bReported = true;
    }
    return 0;
}

} // namespace

void TolerateXErrors() { XSetErrorHandler(OnXError); }

} // namespace qmwindow
