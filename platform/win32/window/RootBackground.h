// The root window's background as the wallpaper's second output, for desktops
// where no desktop-type window of ours can be shown (no window manager, or a
// desktop icon manager that already has the desktop layer and paints the root
// background behind its icons). Frames go into a pixmap of ours that becomes
// the root's background and the _XROOTPMAP_ID / ESETROOT_PMAP_ID picture; the
// user's own background is saved first and put back on restore.
#pragma once

#include <vector>

namespace qmwindow {

struct MonitorArea {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const MonitorArea&) const = default;
};

// The desktop's monitors as RandR lists them (its logical monitors, which the
// user may also set by hand); empty without X.
std::vector<MonitorArea> DesktopMonitors();

// A window manager runs and no other program has a desktop-type window: a
// desktop window of ours would be shown behind everything.
bool DesktopLayerFree();

// Opens the display, remembers the user's background and makes the pixmap
// (black, the root's size); false without an X display.
bool SaveRootBackground();
// Puts a frame (X8R8G8B8 rows, pitch bytes apart) into the pixmap at (x, y)
// and repaints the root when the pixmap is shown.
bool PutRootFrame(const void* pixels, int width, int height, int pitch, int x, int y);
// Makes the pixmap the root's background and the desktop's picture.
bool ShowRootFrame();
// Puts the user's background back, unless another program set a new one meanwhile.
bool RestoreRootBackground();
// The same from a fatal-signal handler: async-signal-safe (one write of
// requests built at SaveRootBackground on a connection of their own).
void RestoreRootBackgroundFromSignal();
// While the pixmap is shown: another program set a background of its own.
bool RootPictureReplaced();

} // namespace qmwindow
