// Window classes and windows: SDL windows when video runs, records only when headless.
#include "WindowTable.h"

#include "DesktopWindow.h"
#include "XErrors.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <strings.h>

namespace qmwindow {
namespace {

struct ClassInfo {
    WNDCLASSA wndClass;
    std::string name;
};

// Class names compare without regard to case, as Windows does.
struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

std::map<std::string, ClassInfo, NoCase> g_Classes;
std::vector<std::unique_ptr<WindowRecord>> g_Windows;
unsigned long g_ulForeignWindow = 0;
// Headless handles start high, apart from SDL's window ids.
ULONG_PTR g_uNextHeadless = 0x40000000;

HWND HandleOf(SDL_Window* sdl) { return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(SDL_GetWindowID(sdl))); }

SDL_Window* CreateSDLWindow(WindowRecord& window)
{
    if (g_ulForeignWindow && !window.parent) {
        // The daemon's window keeps its own size; GL must be allowed on it.
        SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
        SDL_Window* sdl = SDL_CreateWindowFrom(reinterpret_cast<void*>(g_ulForeignWindow));
        g_ulForeignWindow = 0;
        if (sdl) {
            TolerateXErrors();
            window.foreign = true;
            int x = 0, y = 0, w = 0, h = 0;
            SDL_GetWindowPosition(sdl, &x, &y);
            SDL_GetWindowSize(sdl, &w, &h);
            window.rect = {x, y, x + w, y + h};
            return sdl;
        }
        std::fprintf(stderr, "SDL_CreateWindowFrom failed: %s\n", SDL_GetError());
    }
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (window.style & WS_POPUP)
        flags |= SDL_WINDOW_BORDERLESS;
    if (window.exStyle & WS_EX_TOPMOST)
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    const RECT& r = window.rect;
    return SDL_CreateWindow(window.title.c_str(), r.left, r.top, std::max<LONG>(1, r.right - r.left),
                            std::max<LONG>(1, r.bottom - r.top), flags);
}

void RefreshRect(WindowRecord& window)
{
    if (!window.sdl)
        return;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window.sdl, &x, &y);
    SDL_GetWindowSize(window.sdl, &w, &h);
    window.rect = {x, y, x + w, y + h};
}

} // namespace

bool VideoRunning() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

bool ForeignWindowPending() { return g_ulForeignWindow != 0; }

WindowRecord* FindWindow(HWND hWnd)
{
    for (auto& window : g_Windows)
        if (window->handle == hWnd)
            return window.get();
    return nullptr;
}

WindowRecord* FindWindowBySDL(SDL_Window* sdl)
{
    for (auto& window : g_Windows)
        if (window->sdl == sdl)
            return window.get();
    return nullptr;
}

std::vector<HWND> TopLevelWindows()
{
    std::vector<HWND> handles;
    for (auto& window : g_Windows)
        if (!window->parent)
            handles.push_back(window->handle);
    return handles;
}

} // namespace qmwindow

using namespace qmwindow;

const GUID GUID_MONITOR_POWER_ON = {0x02731015, 0x4510, 0x4526, {0x99, 0xE6, 0xE5, 0xA1, 0x7E, 0xBD, 0x1A, 0xEA}};

void QmAdoptForeignWindow(unsigned long xWindow) { g_ulForeignWindow = xWindow; }

SDL_Window* QmGetSDLWindow(HWND hWnd)
{
    WindowRecord* window = FindWindow(hWnd);
    return window ? window->sdl : nullptr;
}

ATOM RegisterClassA(const WNDCLASSA* wndClass)
{
    if (!wndClass || !wndClass->lpszClassName || !wndClass->lpfnWndProc)
        return 0;
    if (g_Classes.count(wndClass->lpszClassName))
        return 0; // ERROR_CLASS_ALREADY_EXISTS
    ClassInfo& info = g_Classes[wndClass->lpszClassName];
    info.wndClass = *wndClass;
    info.name = wndClass->lpszClassName;
    info.wndClass.lpszClassName = info.name.c_str();
    return static_cast<ATOM>(g_Classes.size());
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) { return className && g_Classes.erase(className) ? TRUE : FALSE; }

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU, HINSTANCE, LPVOID)
{
    auto cls = className ? g_Classes.find(className) : g_Classes.end();
    if (cls == g_Classes.end())
        return nullptr;
    auto window = std::make_unique<WindowRecord>();
    window->proc = cls->second.wndClass.lpfnWndProc;
    window->icon = cls->second.wndClass.hIcon;
    window->className = cls->second.name;
    window->title = windowName ? windowName : "";
    window->style = style;
    window->exStyle = exStyle;
    window->parent = parent;
    window->rect = {x, y, x + width, y + height};
    if (VideoRunning()) {
        window->sdl = CreateSDLWindow(*window);
        if (!window->sdl)
            return nullptr;
        window->handle = HandleOf(window->sdl);
        RefreshRect(*window);
    } else {
        window->handle = reinterpret_cast<HWND>(g_uNextHeadless++);
    }
    WindowRecord& created = *window;
    g_Windows.push_back(std::move(window));
    SendMessageA(created.handle, WM_CREATE, 0, 0);
    if (style & WS_VISIBLE)
        ShowWindow(created.handle, SW_SHOW);
    return created.handle;
}

BOOL DestroyWindow(HWND hWnd)
{
    WindowRecord* window = FindWindow(hWnd);
    if (!window)
        return FALSE;
    SendMessageA(hWnd, WM_DESTROY, 0, 0);
    auto it = std::find_if(g_Windows.begin(), g_Windows.end(), [&](auto& w) { return w->handle == hWnd; });
    if (it == g_Windows.end())
        return FALSE; // destroyed while handling WM_DESTROY
    if ((*it)->sdl && !(*it)->foreign)
        SDL_DestroyWindow((*it)->sdl);
    g_Windows.erase(it);
    return TRUE;
}

BOOL IsWindow(HWND hWnd) { return FindWindow(hWnd) ? TRUE : FALSE; }

BOOL ShowWindow(HWND hWnd, int command)
{
    WindowRecord* window = FindWindow(hWnd);
    if (!window)
        return FALSE;
    const BOOL wasVisible = window->visible;
    window->visible = command != SW_HIDE && command != SW_MINIMIZE && command != SW_SHOWMINIMIZED;
    if (window->sdl && !window->foreign) {
        switch (command) {
        case SW_HIDE:
            SDL_HideWindow(window->sdl);
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            SDL_MinimizeWindow(window->sdl);
            break;
        case SW_SHOWMAXIMIZED:
            SDL_ShowWindow(window->sdl);
            SDL_MaximizeWindow(window->sdl);
            break;
        default:
            SDL_ShowWindow(window->sdl);
            break;
        }
        RefreshRect(*window);
    }
    return wasVisible;
}

BOOL UpdateWindow(HWND hWnd) { return IsWindow(hWnd); }

BOOL CloseWindow(HWND hWnd) { return ShowWindow(hWnd, SW_MINIMIZE), IsWindow(hWnd); }

BOOL GetWindowRect(HWND hWnd, LPRECT rect)
{
    WindowRecord* window = FindWindow(hWnd);
    if (!window || !rect)
        return FALSE;
    RefreshRect(*window);
    *rect = window->rect;
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT rect)
{
    WindowRecord* window = FindWindow(hWnd);
    if (!window || !rect)
        return FALSE;
    RefreshRect(*window);
    *rect = {0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
    return TRUE;
}

// SDL's windows carry their frame outside the client area the style names,
// so a client rectangle is also the window rectangle.
BOOL AdjustWindowRect(LPRECT rect, DWORD, BOOL) { return rect ? TRUE : FALSE; }

BOOL SetWindowPos(HWND hWnd, HWND, int x, int y, int cx, int cy, UINT flags)
{
    WindowRecord* window = FindWindow(hWnd);
    if (!window)
        return FALSE;
    RECT& r = window->rect;
    if (!(flags & SWP_NOMOVE)) {
        r = {x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
        if (window->sdl && !window->foreign)
            SDL_SetWindowPosition(window->sdl, x, y);
    }
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + cx;
        r.bottom = r.top + cy;
        if (window->sdl && !window->foreign)
            SDL_SetWindowSize(window->sdl, cx, cy);
    }
    return TRUE;
}

LONG GetWindowLongA(HWND hWnd, int index)
{
    WindowRecord* window = FindWindow(hWnd);
    if (!window)
        return 0;
    if (index == GWL_STYLE)
        return static_cast<LONG>((window->style & ~WS_VISIBLE) | (window->visible ? WS_VISIBLE : 0));
    if (index == GWL_EXSTYLE)
        return static_cast<LONG>(window->exStyle);
    return 0;
}

ULONG_PTR GetClassLongPtrA(HWND hWnd, int index)
{
    WindowRecord* window = FindWindow(hWnd);
    auto cls = window ? g_Classes.find(window->className) : g_Classes.end();
    if (cls == g_Classes.end())
        return 0;
    if (index == GCLP_HCURSOR)
        return reinterpret_cast<ULONG_PTR>(cls->second.wndClass.hCursor);
    if (index == GCLP_HICON)
        return reinterpret_cast<ULONG_PTR>(cls->second.wndClass.hIcon);
    return 0;
}

BOOL ValidateRect(HWND hWnd, const RECT*) { return IsWindow(hWnd); }

BOOL QmMakeDesktopWindow(HWND hWnd)
{
    WindowRecord* window = FindWindow(hWnd);
    return window && window->sdl && !window->foreign && MarkDesktopWindow(window->sdl) ? TRUE : FALSE;
}
