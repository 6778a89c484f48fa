// The X window a screensaver daemon hands the renderer to draw into. Apart from
// the rest of the program because the X headers clash with its own names.
#pragma once

// XScreenSaver's "-window-id N" or "-root", or its XSCREENSAVER_WINDOW; 0 for none.
unsigned long DaemonWindow(int argc, char** argv);
// Whether that window exists on the display, asked under an X error trap, so a
// bogus id is refused before anything draws into it (true without a display).
bool DaemonWindowExists(unsigned long window);

// The monitor the daemon's window lies on, counted from 1 (RandR's order over
// the X screens); 0 when that cannot be told.
int DaemonWindowMonitor(unsigned long window);
