#include "InputState.h"

#include <SDL.h>

#include <array>
#include <map>

namespace {

struct InputState {
    std::array<bool, 256> down{};
    std::array<bool, 256> toggled{};
    LONG totalX = 0, totalY = 0, totalWheel = 0;
    POINT cursor{0, 0};
    std::map<HWND, RECT> windows;
};

InputState& State()
{
    static InputState state;
    return state;
}

bool ValidKey(int key) { return key >= 0 && key < 256; }

} // namespace

SHORT GetKeyState(int virtualKey)
{
    if (!ValidKey(virtualKey))
        return 0;
    const InputState& s = State();
    unsigned value = (s.down[virtualKey] ? 0xFF80u : 0u) | (s.toggled[virtualKey] ? 1u : 0u);
    return SHORT(value);
}

namespace DInput {

void KeyDown(int virtualKey)
{
    if (!ValidKey(virtualKey))
        return;
    InputState& s = State();
    // Key repeat sends more presses of a held key; only a new press toggles.
    if (!s.down[virtualKey])
        s.toggled[virtualKey] = !s.toggled[virtualKey];
    s.down[virtualKey] = true;
}

void KeyUp(int virtualKey)
{
    if (ValidKey(virtualKey))
        State().down[virtualKey] = false;
}

void SetToggled(int virtualKey, bool toggled)
{
    if (ValidKey(virtualKey))
        State().toggled[virtualKey] = toggled;
}

void MouseMotion(int dx, int dy)
{
    State().totalX += dx;
    State().totalY += dy;
}

void MouseWheel(int delta) { State().totalWheel += delta; }

void GetMouseTotals(LONG* x, LONG* y, LONG* wheel)
{
    const InputState& s = State();
    *x = s.totalX;
    *y = s.totalY;
    *wheel = s.totalWheel;
}

void CursorMoved(int x, int y) { State().cursor = POINT{x, y}; }

POINT GetCursor() { return State().cursor; }

void SetCursor(int x, int y)
{
    State().cursor = POINT{x, y};
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_WarpMouseGlobal(x, y);
}

void SetWindowRect(HWND window, const RECT& rect)
{
    if (!window)
        return;
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        State().windows.erase(window);
    else
        State().windows[window] = rect;
}

bool GetWindowRect(HWND window, RECT* rect)
{
    auto& windows = State().windows;
    auto it = windows.find(window);
    if (!window || it == windows.end())
        return false;
    *rect = it->second;
    return true;
}

void Reset() { State() = InputState(); }

} // namespace DInput
