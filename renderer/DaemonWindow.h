// The X window a screensaver daemon hands the renderer to draw into. Apart from
// the rest of the program because the X headers clash with its own names.
#pragma once

// XScreenSaver's "-window-id N" or "-root", or its XSCREENSAVER_WINDOW; 0 for none.
unsigned long DaemonWindow(int argc, char** argv);
