// The layer's own bookkeeping of classes and windows, shared by its files.
#pragma once

#include "winuser.h"

#include <string>
#include <vector>

namespace qmwindow {

struct WindowRecord {
    HWND handle = nullptr;
    SDL_Window* sdl = nullptr; // null for headless windows
    bool foreign = false; // handed over by a screensaver daemon: never destroyed here
    WNDPROC proc = nullptr;
    std::string className;
    std::string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    RECT rect = {}; // desktop coordinates
    bool visible = false;
    HICON icon = nullptr;
};

// Null when the handle names no window of this process.
WindowRecord* FindWindow(HWND hWnd);
WindowRecord* FindWindowBySDL(SDL_Window* sdl);
// Handles of the top-level windows, in creation order.
std::vector<HWND> TopLevelWindows();
bool VideoRunning();
// A daemon's window waits to be drawn into.
bool ForeignWindowPending();

} // namespace qmwindow
