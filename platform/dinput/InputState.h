// The keyboard and mouse as the application's event loop last reported them,
// read by the code through GetKeyState, the DirectInput mouse and the cursor
// functions below. The application feeds it from its SDL2 events
// (DInputHandleSdlEvent) or calls the feed functions directly; tests do the
// latter, so nothing here needs a window. Main thread only.
#pragma once

#include <windows.h>

#include "InputKeys.h"

typedef short SHORT;

// A key's state as Windows reports it: bit 15 set while the key is down, bit 0
// toggled by every press (Caps Lock's light). Codes are virtual-key codes; the
// mouse buttons are VK_LBUTTON, VK_RBUTTON and VK_MBUTTON.
SHORT GetKeyState(int virtualKey);

namespace DInput {

void KeyDown(int virtualKey);
void KeyUp(int virtualKey);
// Sets the toggle bit directly (the keyboard's own lock state at start-up).
void SetToggled(int virtualKey, bool toggled);
// Adds relative motion to the mouse totals the DirectInput mouse reads.
void MouseMotion(int dx, int dy);
// Wheel movement in Windows units: 120 a notch, positive away from the user.
void MouseWheel(int delta);
// Running totals of x, y and wheel movement since the process began.
void GetMouseTotals(LONG* x, LONG* y, LONG* wheel);

// The cursor in screen coordinates.
void CursorMoved(int x, int y);
POINT GetCursor();
// Moves the cursor (the held cursor of the free camera): the state takes the
// position at once, and the window system's cursor is moved when a display
// is open.
void SetCursor(int x, int y);

// The screen rectangle of a window that takes input; the application reports
// its window after every move and resize. An empty rectangle forgets it.
void SetWindowRect(HWND window, const RECT& rect);
// False for a null window or one that was never reported.
bool GetWindowRect(HWND window, RECT* rect);

// Everything released and forgotten: keys up and untoggled, totals 0.
void Reset();

} // namespace DInput

union SDL_Event;
// Feeds one SDL2 event: key and mouse-button presses, mouse motion (relative
// movement and the cursor, taken to screen coordinates through the event's
// window when a display is open) and the wheel. Other events are ignored.
void DInputHandleSdlEvent(const SDL_Event& event);
