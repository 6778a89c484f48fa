// The wallpaper's window in the desktop layer: below every other window, on
// every workspace, out of the task bar and the pager. Window managers without
// a desktop of their own (openbox, i3 ...) show it behind everything.
#pragma once

struct SDL_Window;

namespace qmwindow {

// Marks a window that is not mapped yet as a desktop window; false without X.
bool MarkDesktopWindow(SDL_Window* window);

} // namespace qmwindow
