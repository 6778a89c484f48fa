// A virtual X server (Xvfb) for one test, and what the tests read from it.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

// Skips a test where Xvfb is not installed, and fails it where Xvfb is but did not start.
#define QM_REQUIRE_XVFB(server)                                                                                        \
    do {                                                                                                               \
        if (!::d3dapptest::XServer::Installed())                                                                       \
            GTEST_SKIP() << "no Xvfb (scripts/install-deps installs it)";                                              \
        ASSERT_TRUE((server).Running()) << "Xvfb did not start";                                                       \
    } while (0)

namespace d3dapptest {

class XServer {
public:
    // Tries a few times: a display number another program takes at the same moment fails the start.
    // Several screens are the old way of two monitors: one X screen each, ":N.0" and ":N.1".
    XServer(int width, int height, int screens = 1)
        : XServer(width, height, {}, screens)
    {
    }
    // Extra arguments go to Xvfb (as "-extension GLX", a server without it).
    XServer(int width, int height, const std::vector<std::string>& extra, int screens = 1)
        : m_Extra(extra)
    {
        // Another program's window can go between a look at the window tree and a
        // question to it: Xlib's default handler would then end the whole test
        // process, and the servers and programs it started would outlive it.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        const std::string log = "/tmp/quellmoor-xvfb-" + std::to_string(getpid()) + ".log";
        for (int attempt = 0; attempt < 8 && !m_pDisplay; ++attempt) {
            if (attempt > 0)
                usleep(250 * 1000 * attempt);
            Start(width, height, screens, log);
        }
        // Why the last start failed, for the test's output.
        if (!m_pDisplay)
            if (FILE* file = std::fopen(log.c_str(), "r")) {
                char line[256];
                while (std::fgets(line, sizeof(line), file))
                    std::fprintf(stderr, "Xvfb: %s", line);
                std::fclose(file);
            }
        std::remove(log.c_str());
    }
    ~XServer() { Stop(); }

    static bool Installed() { return access("/usr/bin/Xvfb", X_OK) == 0; }
    bool Running() const { return m_pDisplay != nullptr; }
    const std::string& Name() const { return m_Name; }

    // Into side-by-side RandR monitors; see the function of that name below.
    bool SplitIntoMonitors(int count) const;

    // The screen's pixel at a point, as 0xRRGGBB.
    unsigned long Pixel(int x, int y) const
    {
        XImage* image = XGetImage(m_pDisplay, DefaultRootWindow(m_pDisplay), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return ~0ul;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    // Distinct colours on a coarse grid of the screen: 1 for a blank screen.
    size_t ScreenColours(int screen = 0) const
    {
        Window root = RootWindow(m_pDisplay, screen);
        XWindowAttributes attributes;
        XGetWindowAttributes(m_pDisplay, root, &attributes);
        XImage* image = XGetImage(m_pDisplay, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (!image)
            return 0;
        std::vector<unsigned long> colours;
        for (int y = 0; y < attributes.height; y += 16)
            for (int x = 0; x < attributes.width; x += 16) {
                const unsigned long pixel = XGetPixel(image, x, y);
                bool seen = false;
                for (unsigned long c : colours)
                    seen = seen || c == pixel;
                if (!seen)
                    colours.push_back(pixel);
            }
        XDestroyImage(image);
        return colours.size();
    }

    // The gamma ramps of every CRTC, one after the other; empty without RandR gamma.
    std::vector<unsigned short> GammaRamps() const
    {
        std::vector<unsigned short> ramps;
        XRRScreenResources* resources = XRRGetScreenResources(m_pDisplay, DefaultRootWindow(m_pDisplay));
        if (!resources)
            return ramps;
        for (int c = 0; c < resources->ncrtc; ++c) {
            XRRCrtcGamma* gamma = XRRGetCrtcGamma(m_pDisplay, resources->crtcs[c]);
            if (!gamma)
                continue;
            for (int i = 0; i < gamma->size; ++i)
                ramps.insert(ramps.end(), {gamma->red[i], gamma->green[i], gamma->blue[i]});
            XRRFreeGamma(gamma);
        }
        XRRFreeScreenResources(resources);
        return ramps;
    }

    // The window's UTF-8 title (_NET_WM_NAME), which is all SDL's dialog sets.
    static std::string Title(Display* display, Window window)
    {
        Atom type;
        int format;
        unsigned long length, remaining;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 256, False,
                               AnyPropertyType, &type, &format, &length, &remaining, &data) == Success &&
            data != nullptr)
            title.assign(reinterpret_cast<char*>(data), length);
        XFree(data);
        return title;
    }

    // A top-level window of that title, 0 when none came within ten seconds.
    Window WaitForWindow(const char* title) const
    {
        Display* display = XOpenDisplay(m_Name.c_str());
        Window found = 0;
        for (int attempt = 0; attempt < 100 && found == 0; ++attempt) {
            usleep(100 * 1000);
            Window root, parent, *children = nullptr;
            unsigned count = 0;
            XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
            for (unsigned i = 0; i < count && found == 0; ++i) {
                XWindowAttributes attributes;
                // Focus goes only to a window already on the screen.
                if (Title(display, children[i]) == title && XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable)
                    found = children[i];
            }
            XFree(children);
        }
        XCloseDisplay(display);
        return found;
    }

    // Ends the server before the test does, as a user's session may end under a program.
    void Stop()
    {
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
        m_pDisplay = nullptr;
        if (m_Pid > 0) {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
        m_Pid = -1;
        m_Name.clear();
    }

private:
    void Start(int width, int height, int screens, const std::string& log)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", fd, "-nolisten", "tcp"};
        for (int s = 0; s < screens; ++s)
            args.insert(args.end(), {"-screen", std::to_string(s), screen});
        args.insert(args.end(), m_Extra.begin(), m_Extra.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&m_Pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // The server writes its number, then a newline in a second write: a pipe
        // closed between the two fails that write and ends the server. Nor may a
        // signal cut the wait short.
        std::string number;
        for (char c = 0; m_Pid > 0;) {
            const ssize_t got = read(fds[0], &c, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0 || c == '\n')
                break;
            number += c;
        }
        if (!number.empty())
            m_Name = ":" + std::to_string(std::atoi(number.c_str()));
        close(fds[0]);
        if (!m_Name.empty())
            m_pDisplay = XOpenDisplay(m_Name.c_str());
        if (!m_pDisplay)
            Stop();
    }

    std::vector<std::string> m_Extra;
    pid_t m_Pid = -1;
    std::string m_Name;
    Display* m_pDisplay = nullptr;
};

// Splits the screen into side-by-side RandR monitors of equal width, named
// "HEAD-1" and up, as a user splits one wide output: the first keeps the
// output, the others have none.
inline bool SplitIntoMonitors(Display* display, int count)
{
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    if (!resources || resources->noutput < 1 || count < 1) {
        if (resources)
            XRRFreeScreenResources(resources);
        return false;
    }
    const RROutput output = resources->outputs[0];
    XRRFreeScreenResources(resources);
    const int width = DisplayWidth(display, DefaultScreen(display)) / count;
    const int height = DisplayHeight(display, DefaultScreen(display));
    for (int i = 0; i < count; ++i) {
        XRRMonitorInfo* monitor = XRRAllocateMonitor(display, i == 0 ? 1 : 0);
        const std::string name = "HEAD-" + std::to_string(i + 1);
        monitor->name = XInternAtom(display, name.c_str(), False);
        monitor->primary = i == 0;
        monitor->x = i * width;
        monitor->y = 0;
        monitor->width = width;
        monitor->height = height;
        monitor->mwidth = width / 4;
        monitor->mheight = height / 4;
        if (i == 0)
            monitor->outputs[0] = output;
        XRRSetMonitor(display, root, monitor);
        XRRFreeMonitors(monitor);
    }
    XSync(display, False);
    int found = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &found);
    XRRFreeMonitors(monitors);
    return found == count;
}

inline bool XServer::SplitIntoMonitors(int count) const { return d3dapptest::SplitIntoMonitors(m_pDisplay, count); }

// A window's pixels (as 0xRRGGBB) on a grid of 8 pixels: another frame changes them.
inline std::vector<unsigned long> WindowPixels(Display* display, Window window)
{
    std::vector<unsigned long> pixels;
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    for (int y = 0; y < attributes.height; y += 8)
        for (int x = 0; x < attributes.width; x += 8)
            pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

// Sets a background of one colour on the root window as a background setter
// does: a pixmap named in the root's picture properties and made its background.
inline Pixmap SetRootBackground(Display* display, unsigned long colour)
{
    const Window root = DefaultRootWindow(display);
    Pixmap pixmap = XCreatePixmap(display, root, 16, 16, DefaultDepth(display, DefaultScreen(display)));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XSetForeground(display, gc, colour);
    XFillRectangle(display, pixmap, gc, 0, 0, 16, 16);
    XFreeGC(display, gc);
    unsigned long value = pixmap;
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"})
        XChangeProperty(display, root, XInternAtom(display, name, False), XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&value), 1);
    XSetWindowBackgroundPixmap(display, root, pixmap);
    XClearWindow(display, root);
    XSync(display, False);
    return pixmap;
}

// The pixmap the root's "_XROOTPMAP_ID" names as the desktop's picture, 0 when none.
inline Pixmap RootPicture(Display* display)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Pixmap picture = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_XROOTPMAP_ID", False), 0, 1,
                           False, XA_PIXMAP, &type, &format, &count, &after, &data) == Success &&
        count == 1)
        picture = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return picture;
}

} // namespace d3dapptest
