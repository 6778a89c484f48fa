/*
 * Shows a still picture inside a window that belongs to another process, over an X connection of
 * its own. Create opens the connection and makes the child window, LoadPicture turns the JPEG into
 * packed RGB bytes, and RunMessageLoop repaints from those bytes until the child is destroyed.
 * Create must have returned true before the loop runs, since the loop and Paint use its display
 * and window unchecked.
 */
#include "PreviewWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <libloaderapi.h>
#include <windows.h>

#include <stb_image.h>

#include <cstdlib>
#include <cstring>

namespace {
// The parent may go at any moment: its errors end nothing.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }
} // namespace

// Closing the connection also destroys the child window. Create can fail before either handle is
// set, hence both checks.
CPreviewWnd::~CPreviewWnd()
{
    if (m_pDisplay) {
        if (m_Gc)
            XFreeGC(m_pDisplay, m_Gc);
        XCloseDisplay(m_pDisplay);
    }
}

bool CPreviewWnd::Create(unsigned long parent)
{
    if (parent == 0 || !(m_pDisplay = XOpenDisplay(nullptr)))
        return false;
    // Xlib's default handler ends the process on an error such as a bad window id. With this one,
    // which holds for the whole process, the query below returns 0 for a stale parent.
    XSetErrorHandler(IgnoreXError);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_pDisplay, parent, &attributes))
        return false;
    XSetWindowAttributes set = {};
    set.background_pixel = WhitePixel(m_pDisplay, DefaultScreen(m_pDisplay));
    set.event_mask = ExposureMask | StructureNotifyMask;
    m_Window = XCreateWindow(m_pDisplay, parent, 0, 0, attributes.width > 0 ? attributes.width : 1,
                             attributes.height > 0 ? attributes.height : 1, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWBackPixel | CWEventMask, &set);
    // XCreateWindow hands out an id before the server has answered, so a non-zero id proves
    // nothing. The sync brings in any error, and the query then confirms that the window exists.
    XSync(m_pDisplay, False);
    XWindowAttributes created;
    if (!m_Window || !XGetWindowAttributes(m_pDisplay, m_Window, &created))
        return false;
    m_Gc = XCreateGC(m_pDisplay, m_Window, 0, nullptr);
    XMapWindow(m_pDisplay, m_Window);
    XFlush(m_pDisplay);
    return true;
}

std::string CPreviewWnd::ResourcePicture()
{
    HRSRC info = FindResourceA(nullptr, MAKEINTRESOURCEA(150), "JPEGFILE");
    HGLOBAL data = info ? LoadResource(nullptr, info) : nullptr;
    const void* bytes = data ? LockResource(data) : nullptr;
    return bytes ? std::string(static_cast<const char*>(bytes), SizeofResource(nullptr, info)) : std::string();
}

bool CPreviewWnd::LoadPicture(const std::string& jpeg)
{
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(jpeg.data()),
                                                  static_cast<int>(jpeg.size()), &width, &height, &channels, 3);
    if (!pixels)
        return false;
    m_Picture.assign(pixels, pixels + static_cast<size_t>(width) * height * 3);
    m_iPictureWidth = width;
    m_iPictureHeight = height;
    stbi_image_free(pixels);
    return true;
}

void CPreviewWnd::Paint()
{
    XWindowAttributes attributes;
    if (m_Picture.empty() || !XGetWindowAttributes(m_pDisplay, m_Window, &attributes))
        return;
    const int width = attributes.width, height = attributes.height;
    Visual* visual = attributes.visual;
    if (attributes.depth < 24 || visual->red_mask != 0xFF0000 || visual->blue_mask != 0xFF)
        return;
    // The picture stretched to the whole window, each direction on its own.
    char* data = static_cast<char*>(std::malloc(static_cast<size_t>(width) * height * 4));
    if (!data)
        return;
    for (int y = 0; y < height; ++y) {
        // Integer division picks the nearest row at or above: with 300 picture rows and 600 window
        // rows, y = 599 gives 599 * 300 / 600 = 299, the last row. As y stays below height, sy
        // stays inside the picture.
        const int sy = y * m_iPictureHeight / height;
        for (int x = 0; x < width; ++x) {
            const unsigned char* p =
                &m_Picture[(static_cast<size_t>(sy) * m_iPictureWidth + x * m_iPictureWidth / width) * 3];
            unsigned char* q = reinterpret_cast<unsigned char*>(data) + (static_cast<size_t>(y) * width + x) * 4;
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            q[3] = 0;
        }
    }
    XImage* image = XCreateImage(m_pDisplay, visual, attributes.depth, ZPixmap, 0, data, width, height, 32, 0);
    if (!image) {
        std::free(data);
        return;
    }
    XPutImage(m_pDisplay, m_Window, m_Gc, image, 0, 0, 0, 0, width, height);
    // Frees data as well, which the image took over; it is freed by hand only when no image was
    // made.
    XDestroyImage(image);
    XFlush(m_pDisplay);
}

void CPreviewWnd::RunMessageLoop()
{
    for (;;) {
        XEvent event;
        XNextEvent(m_pDisplay, &event);
        // A count above 0 says that more exposures of the same series follow, so the window is
        // painted once, at the last of them.
        if (event.type == Expose && event.xexpose.count == 0)
            Paint();
        else if (event.type == DestroyNotify && event.xdestroywindow.window == m_Window)
            return;
    }
}
