// What the power layer asks of the X server, with plain types: the X headers
// and the Windows ones cannot meet in one file (both name BOOL).
#pragma once

namespace qmpower {

// Each is false without an X display or the extension it needs.
bool XIdleMilliseconds(unsigned long& milliseconds);
bool XScreenSaverTimeout(int& seconds);
// The DPMS off time-out, 0 while DPMS is disabled.
bool XDpmsOffTimeout(unsigned& seconds);
// 2 off, 1 stand-by, -1 on again as before (also restored when the process ends).
bool XSetMonitorPower(long state);

} // namespace qmpower
