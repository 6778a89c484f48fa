// What the power layer asks of the X server and of logind, with plain types: the
// X headers and the Windows ones cannot meet in one file (both name BOOL).
#pragma once

namespace qmpower {

// Each is false without an X display or the extension it needs.
bool XIdleMilliseconds(unsigned long& milliseconds);
bool XScreenSaverTimeout(int& seconds);
// The DPMS off time-out, 0 while DPMS is disabled.
bool XDpmsOffTimeout(unsigned& seconds);
// 2 off, 1 stand-by, -1 on again as before (also restored when the process ends).
bool XSetMonitorPower(long state);
// Whether DPMS has the monitors on (false in stand-by, suspend or off).
bool XMonitorsOn(bool& on);
// The X server's own screen saver shows, or a screensaver daemon has blanked or
// locked the screen (the status it keeps on the root window).
bool XScreenSaverShows(bool& shows);

// The user's session is locked, as systemd-logind says; false when it cannot say.
bool SessionLocked();

} // namespace qmpower
