// Monitors, message boxes and the cursor. Monitors are those of the monitor
// list, numbered as the Direct3D layer numbers its adapters: "\\.\DISPLAY1"
// is monitor 0, whose HMONITOR is 1.
#include "MonitorList.h"
#include "WindowTable.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int DisplayCount() { return static_cast<int>(QmListMonitors().size()); }

// The display index named by "\\.\DISPLAYn", or -1.
int DisplayFromName(LPCSTR name)
{
    const char prefix[] = "\\\\.\\DISPLAY";
    if (!name || std::strncmp(name, prefix, sizeof(prefix) - 1) != 0)
        return -1;
    const int index = std::atoi(name + sizeof(prefix) - 1) - 1;
    return index >= 0 && index < DisplayCount() ? index : -1;
}

bool DisplayBounds(int index, RECT& rect, int& hz)
{
    const std::vector<QmMonitor> monitors = QmListMonitors();
    if (index < 0 || index >= static_cast<int>(monitors.size()))
        return false;
    rect = monitors[index].rect;
    hz = monitors[index].hz;
    return true;
}

} // namespace

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD index, DISPLAY_DEVICEA* out, DWORD)
{
    if (!out)
        return FALSE;
    const DWORD cb = out->cb;
    std::memset(out, 0, sizeof(*out));
    out->cb = cb;
    if (!device) {
        // The display adapters: one per display.
        if (index >= static_cast<DWORD>(DisplayCount()))
            return FALSE;
        std::snprintf(out->DeviceName, sizeof(out->DeviceName), "\\\\.\\DISPLAY%u", index + 1);
        std::snprintf(out->DeviceString, sizeof(out->DeviceString), "%s",
                      qmwindow::VideoRunning() ? "OpenGL display" : "Headless display");
        std::snprintf(out->DeviceID, sizeof(out->DeviceID), "SDL\\DISPLAY%u", index + 1);
        out->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | (index == 0 ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0);
        return TRUE;
    }
    // The monitor of a display adapter: exactly one.
    const int display = DisplayFromName(device);
    if (display < 0 || index != 0)
        return FALSE;
    const std::vector<QmMonitor> monitors = QmListMonitors();
    const std::string& name = monitors[static_cast<size_t>(display)].name;
    std::snprintf(out->DeviceName, sizeof(out->DeviceName), "%s\\Monitor0", device);
    std::snprintf(out->DeviceString, sizeof(out->DeviceString), "%s", name.empty() ? "Generic monitor" : name.c_str());
    std::snprintf(out->DeviceID, sizeof(out->DeviceID), "MONITOR\\SDL%u", display + 1);
    out->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
    return TRUE;
}

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNum, DEVMODEA* devMode)
{
    const int display = DisplayFromName(deviceName);
    if (display < 0 || !devMode || modeNum != ENUM_CURRENT_SETTINGS)
        return FALSE;
    RECT rect = {};
    int hz = 0;
    if (!DisplayBounds(display, rect, hz))
        return FALSE;
    devMode->dmPosition = {rect.left, rect.top};
    devMode->dmPelsWidth = static_cast<DWORD>(rect.right - rect.left);
    devMode->dmPelsHeight = static_cast<DWORD>(rect.bottom - rect.top);
    devMode->dmBitsPerPel = 32;
    devMode->dmDisplayFrequency = static_cast<DWORD>(hz);
    return TRUE;
}

// The monitor that holds the largest part of the rectangle.
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags)
{
    if (!rect)
        return nullptr;
    long best = 0;
    int bestIndex = -1;
    for (int i = 0; i < DisplayCount(); ++i) {
        RECT bounds;
        int hz = 0;
        if (!DisplayBounds(i, bounds, hz))
            continue;
        const long w = std::min(rect->right, bounds.right) - std::max(rect->left, bounds.left);
        const long h = std::min(rect->bottom, bounds.bottom) - std::max(rect->top, bounds.top);
        if (w > 0 && h > 0 && w * h > best) {
            best = w * h;
            bestIndex = i;
        }
    }
    if (bestIndex < 0)
        bestIndex = flags == MONITOR_DEFAULTTOPRIMARY ? 0 : -1;
    return bestIndex < 0 ? nullptr : reinterpret_cast<HMONITOR>(static_cast<ULONG_PTR>(bestIndex) + 1);
}

// Shown through SDL when video runs; always written to standard error, so a
// headless run still tells why it stopped.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    if (!qmwindow::VideoRunning() || std::getenv("QUELLMOOR_NO_MESSAGE_BOXES"))
        return IDOK;
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if ((type & 0xF0) == MB_ICONERROR)
        flags = SDL_MESSAGEBOX_ERROR;
    else if ((type & 0xF0) == MB_ICONWARNING)
        flags = SDL_MESSAGEBOX_WARNING;
    SDL_ShowSimpleMessageBox(flags, caption ? caption : "", text ? text : "", QmGetSDLWindow(owner));
    return IDOK;
}

// Cursors and icons are tokens: only the arrow and showing or hiding exist.
HICON LoadIconA(HINSTANCE, LPCSTR name) { return reinterpret_cast<HICON>(const_cast<LPSTR>(name)); }
HGDIOBJ GetStockObject(int object) { return reinterpret_cast<HGDIOBJ>(static_cast<ULONG_PTR>(object) + 1); }

HCURSOR SetCursor(HCURSOR cursor)
{
    static HCURSOR s_current = LoadCursorA(nullptr, IDC_ARROW);
    const HCURSOR previous = s_current;
    s_current = cursor;
    if (qmwindow::VideoRunning())
        SDL_ShowCursor(cursor ? SDL_ENABLE : SDL_DISABLE);
    return previous;
}

int ShowCursor(BOOL show)
{
    static int s_count = 0;
    s_count += show ? 1 : -1;
    if (qmwindow::VideoRunning())
        SDL_ShowCursor(s_count >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return s_count;
}

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    int x = 0, y = 0;
    if (qmwindow::VideoRunning())
        SDL_GetGlobalMouseState(&x, &y);
    *point = {x, y};
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, POINT* point)
{
    qmwindow::WindowRecord* window = qmwindow::FindWindow(hWnd);
    if (!window || !point)
        return FALSE;
    point->x -= window->rect.left;
    point->y -= window->rect.top;
    return TRUE;
}
