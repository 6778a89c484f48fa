#include "MonitorNames.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>

namespace {
std::string OutputEdidName(Display* display, RROutput output)
{
    const Atom edidAtom = XInternAtom(display, RR_PROPERTY_RANDR_EDID, True);
    if (edidAtom == None)
        return std::string();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XRRGetOutputProperty(display, output, edidAtom, 0, 128, False, False, AnyPropertyType, &type, &format, &count,
                             &remaining, &data) == Success &&
        data && format == 8)
        name = QmEdidMonitorName(data, count);
    if (data)
        XFree(data);
    return name;
}
} // namespace

std::string QmEdidMonitorName(const unsigned char* edid, size_t size)
{
    static const unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (!edid || size < 128 || std::memcmp(edid, header, sizeof(header)) != 0)
        return std::string();
    for (size_t offset = 54; offset + 18 <= 126; offset += 18) {
        const unsigned char* descriptor = edid + offset;
        if (descriptor[0] != 0 || descriptor[1] != 0 || descriptor[3] != 0xFC)
            continue;
        std::string name;
        for (size_t i = 5; i < 18 && descriptor[i] != 0x0A && descriptor[i] != 0; ++i)
            name += static_cast<char>(descriptor[i] >= 0x20 && descriptor[i] < 0x7F ? descriptor[i] : '?');
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        return name;
    }
    return std::string();
}

std::string QmFindMonitorName(const RECT& rect)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::string();
    std::string name;
    int eventBase = 0, errorBase = 0;
    XRRScreenResources* resources = XRRQueryExtension(display, &eventBase, &errorBase)
                                        ? XRRGetScreenResources(display, DefaultRootWindow(display))
                                        : nullptr;
    for (int i = 0; resources && i < resources->noutput && name.empty(); ++i) {
        XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        if (!output)
            continue;
        XRRCrtcInfo* crtc = output->crtc ? XRRGetCrtcInfo(display, resources, output->crtc) : nullptr;
        if (crtc && crtc->x == rect.left && crtc->y == rect.top &&
            static_cast<LONG>(crtc->width) == rect.right - rect.left &&
            static_cast<LONG>(crtc->height) == rect.bottom - rect.top)
            name = OutputEdidName(display, resources->outputs[i]);
        if (crtc)
            XRRFreeCrtcInfo(crtc);
        XRRFreeOutputInfo(output);
    }
    if (resources)
        XRRFreeScreenResources(resources);
    XCloseDisplay(display);
    return name;
}
