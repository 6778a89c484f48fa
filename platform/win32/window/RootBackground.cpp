// Apart from the layer's other files: Xlib and the Windows headers both name BOOL.
#include "RootBackground.h"

#include <PlatformLog.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qmwindow {
namespace {

struct RootState {
    Display* display = nullptr;
    Window root = 0;
    Atom rootPicture = 0, setRootPicture = 0;
    Pixmap pixmap = 0;
    GC gc = nullptr;
    // The user's pictures (0: the property was missing).
    Pixmap savedRootPicture = 0, savedSetRootPicture = 0;
    // The restore as X requests, ready for a signal handler.
    Display* emergency = nullptr;
    std::vector<uint8_t> restoreRequests;
};

RootState g_Root;
volatile sig_atomic_t g_bShown = 0;
int g_EmergencyFd = -1;
const uint8_t* g_pRestoreRequests = nullptr;
size_t g_RestoreSize = 0;

Pixmap ReadPicture(Display* display, Window root, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Pixmap picture = 0;
    if (XGetWindowProperty(display, root, property, 0, 1, False, XA_PIXMAP, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_PIXMAP && format == 32 && count == 1)
        picture = static_cast<Pixmap>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return picture;
}

void WritePicture(Display* display, Window root, Atom property, Pixmap picture)
{
    if (picture == 0) {
        XDeleteProperty(display, root, property);
        return;
    }
    unsigned long value = picture;
    XChangeProperty(display, root, property, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value),
                    1);
}

// A pixmap another client made may be gone: asking for it must not end the process.
int g_XErrors = 0;
int CountXError(Display*, XErrorEvent*)
{
    ++g_XErrors;
    return 0;
}

bool PixmapExists(Display* display, Pixmap pixmap)
{
    if (pixmap == 0)
        return false;
    XSync(display, False);
    g_XErrors = 0;
    auto previous = XSetErrorHandler(CountXError);
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    const bool found = XGetGeometry(display, pixmap, &root, &x, &y, &width, &height, &border, &depth) != 0;
    XSync(display, False);
    XSetErrorHandler(previous);
    return found && g_XErrors == 0;
}

// Requests in the client's byte order, as the connection set-up announced it.
void Put16(std::vector<uint8_t>& bytes, uint16_t value)
{
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + 2);
}
void Put32(std::vector<uint8_t>& bytes, uint32_t value)
{
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + 4);
}

void AddPictureRequest(std::vector<uint8_t>& bytes, uint32_t root, uint32_t property, uint32_t picture)
{
    if (picture == 0) {
        bytes.insert(bytes.end(), {19, 0}); // DeleteProperty
        Put16(bytes, 3);
        Put32(bytes, root);
        Put32(bytes, property);
        return;
    }
    bytes.insert(bytes.end(), {18, PropModeReplace}); // ChangeProperty
    Put16(bytes, 7);
    Put32(bytes, root);
    Put32(bytes, property);
    Put32(bytes, XA_PIXMAP);
    bytes.insert(bytes.end(), {32, 0, 0, 0});
    Put32(bytes, 1);
    Put32(bytes, picture);
}

// The restore of RestoreRootBackground as raw requests on a connection of their own.
void PrepareSignalRestore(const char* displayName, Pixmap background)
{
    g_Root.emergency = XOpenDisplay(displayName);
    if (!g_Root.emergency)
        return;
    XSync(g_Root.emergency, False); // nothing of Xlib's own stays buffered
    std::vector<uint8_t>& bytes = g_Root.restoreRequests;
    const uint32_t root = static_cast<uint32_t>(g_Root.root);
    AddPictureRequest(bytes, root, static_cast<uint32_t>(g_Root.rootPicture),
                      static_cast<uint32_t>(g_Root.savedRootPicture));
    AddPictureRequest(bytes, root, static_cast<uint32_t>(g_Root.setRootPicture),
                      static_cast<uint32_t>(g_Root.savedSetRootPicture));
    bytes.insert(bytes.end(), {2, 0}); // ChangeWindowAttributes: background pixmap (None: the server's own)
    Put16(bytes, 4);
    Put32(bytes, root);
    Put32(bytes, CWBackPixmap);
    Put32(bytes, static_cast<uint32_t>(background));
    bytes.insert(bytes.end(), {61, 0}); // ClearArea of the whole root, no exposures
    Put16(bytes, 4);
    Put32(bytes, root);
    Put32(bytes, 0);
    Put32(bytes, 0);
    g_pRestoreRequests = bytes.data();
    g_RestoreSize = bytes.size();
    g_EmergencyFd = ConnectionNumber(g_Root.emergency);
}

} // namespace

std::vector<MonitorArea> DesktopMonitors()
{
    // Asked once a second while the wallpaper runs: one connection serves every call.
    static Display* s_pDisplay = XOpenDisplay(nullptr);
    std::vector<MonitorArea> areas;
    if (!s_pDisplay)
        return areas;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(s_pDisplay, DefaultRootWindow(s_pDisplay), True, &count);
    for (int i = 0; i < count; ++i)
        areas.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
    if (monitors)
        XRRFreeMonitors(monitors);
    return areas;
}

bool DesktopLayerFree()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Window root = DefaultRootWindow(display);
    auto windows = [&](const char* name, Atom type, std::vector<Window>& found) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, root, XInternAtom(display, name, False), 0, 4096, False, type, &actual, &format,
                               &count, &after, &data) == Success &&
            format == 32)
            for (unsigned long i = 0; i < count; ++i)
                found.push_back(static_cast<Window>(reinterpret_cast<unsigned long*>(data)[i]));
        if (data)
            XFree(data);
    };
    std::vector<Window> manager, clients;
    windows("_NET_SUPPORTING_WM_CHECK", XA_WINDOW, manager);
    windows("_NET_CLIENT_LIST", XA_WINDOW, clients);
    bool free = !manager.empty();
    const Atom typeProperty = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom desktop = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    for (Window client : clients) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, client, typeProperty, 0, 16, False, XA_ATOM, &actual, &format, &count, &after,
                               &data) == Success &&
            format == 32)
            for (unsigned long i = 0; i < count; ++i)
                free = free && reinterpret_cast<unsigned long*>(data)[i] != desktop;
        if (data)
            XFree(data);
    }
    XCloseDisplay(display);
    return free;
}

bool SaveRootBackground()
{
    if (g_Root.display)
        return true;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        QmPlatformLog("The root background needs an X display\n");
        return false;
    }
    g_Root.display = display;
    g_Root.root = DefaultRootWindow(display);
    g_Root.rootPicture = XInternAtom(display, "_XROOTPMAP_ID", False);
    g_Root.setRootPicture = XInternAtom(display, "ESETROOT_PMAP_ID", False);
    g_Root.savedRootPicture = ReadPicture(display, g_Root.root, g_Root.rootPicture);
    g_Root.savedSetRootPicture = ReadPicture(display, g_Root.root, g_Root.setRootPicture);
    if (!PixmapExists(display, g_Root.savedRootPicture))
        g_Root.savedRootPicture = 0;
    const int screen = DefaultScreen(display);
    g_Root.pixmap = XCreatePixmap(display, g_Root.root, DisplayWidth(display, screen), DisplayHeight(display, screen),
                                  DefaultDepth(display, screen));
    g_Root.gc = XCreateGC(display, g_Root.pixmap, 0, nullptr);
    XSetForeground(display, g_Root.gc, BlackPixel(display, screen));
    XFillRectangle(display, g_Root.pixmap, g_Root.gc, 0, 0, DisplayWidth(display, screen),
                   DisplayHeight(display, screen));
    XSync(display, False);
    PrepareSignalRestore(DisplayString(display), g_Root.savedRootPicture);
    return true;
}

bool PutRootFrame(const void* pixels, int width, int height, int pitch, int x, int y)
{
    if (!g_Root.display || !pixels || width <= 0 || height <= 0)
        return false;
    Display* display = g_Root.display;
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    XImage* image =
        XCreateImage(display, visual, DefaultDepth(display, screen), ZPixmap, 0, nullptr, width, height, 32, 0);
    if (!image)
        return false;
    // X8R8G8B8 is the server's own layout on the usual 24-bit visual; others get each pixel converted.
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && visual->red_mask == 0xFF0000 &&
                        visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
    std::vector<char> converted;
    if (direct) {
        image->data = static_cast<char*>(const_cast<void*>(pixels));
        image->bytes_per_line = pitch;
    } else {
        converted.resize(static_cast<size_t>(image->bytes_per_line) * height);
        image->data = converted.data();
        for (int row = 0; row < height; ++row) {
            const uint32_t* source = reinterpret_cast<const uint32_t*>(static_cast<const char*>(pixels) + row * pitch);
            for (int column = 0; column < width; ++column) {
                const uint32_t p = source[column];
                XColor colour = {};
                colour.red = static_cast<unsigned short>(((p >> 16) & 0xFF) * 257);
                colour.green = static_cast<unsigned short>(((p >> 8) & 0xFF) * 257);
                colour.blue = static_cast<unsigned short>((p & 0xFF) * 257);
                const auto channel = [](unsigned long mask, unsigned short value) {
                    if (mask == 0)
                        return 0UL;
                    int shift = 0;
                    while (!((mask >> shift) & 1))
                        ++shift;
                    const unsigned long top = mask >> shift;
                    return ((value * top / 65535UL) << shift) & mask;
                };
                XPutPixel(image, column, row,
                          channel(visual->red_mask, colour.red) | channel(visual->green_mask, colour.green) |
                              channel(visual->blue_mask, colour.blue));
            }
        }
    }
    XPutImage(display, g_Root.pixmap, g_Root.gc, image, 0, 0, x, y, width, height);
    image->data = nullptr;
    XDestroyImage(image);
    if (g_bShown)
        XClearWindow(display, g_Root.root);
    // One frame at a time: the server keeps up with the frames or the frames wait.
    XSync(display, False);
    return true;
}

bool ShowRootFrame()
{
    if (!g_Root.display)
        return false;
    XSetWindowBackgroundPixmap(g_Root.display, g_Root.root, g_Root.pixmap);
    WritePicture(g_Root.display, g_Root.root, g_Root.rootPicture, g_Root.pixmap);
    WritePicture(g_Root.display, g_Root.root, g_Root.setRootPicture, g_Root.pixmap);
    XClearWindow(g_Root.display, g_Root.root);
    XSync(g_Root.display, False);
    g_bShown = 1;
    return true;
}

bool RestoreRootBackground()
{
    if (!g_Root.display)
        return false;
    g_bShown = 0;
    Display* display = g_Root.display;
    // A background another program set meanwhile stays.
    if (ReadPicture(display, g_Root.root, g_Root.rootPicture) != g_Root.pixmap)
        return true;
    const Pixmap saved = PixmapExists(display, g_Root.savedRootPicture) ? g_Root.savedRootPicture : 0;
    WritePicture(display, g_Root.root, g_Root.rootPicture, saved);
    WritePicture(display, g_Root.root, g_Root.setRootPicture, saved ? g_Root.savedSetRootPicture : 0);
    // None gives the root the server's own background back.
    XSetWindowBackgroundPixmap(display, g_Root.root, saved ? saved : None);
    XClearWindow(display, g_Root.root);
    XSync(display, False);
    return true;
}

void RestoreRootBackgroundFromSignal()
{
    if (!g_bShown || g_EmergencyFd < 0)
        return;
    g_bShown = 0;
    size_t written = 0;
    while (written < g_RestoreSize) {
        const ssize_t n = write(g_EmergencyFd, g_pRestoreRequests + written, g_RestoreSize - written);
        if (n <= 0)
            return;
        written += static_cast<size_t>(n);
    }
}

bool RootPictureReplaced()
{
    return g_Root.display && g_bShown && ReadPicture(g_Root.display, g_Root.root, g_Root.rootPicture) != g_Root.pixmap;
}

} // namespace qmwindow
