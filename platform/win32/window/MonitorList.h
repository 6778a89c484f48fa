// The monitors of the desktop as the window and Direct3D layers number them.
// How to use it: QmListMonitors() each time a count or a rectangle is needed
// (monitors come and go). On X the monitors are the RandR monitors of the one
// X screen the program runs on, so a screen split into several monitors is
// several monitors even where no CRTC backs each; elsewhere, and where the
// server has no monitor list, they are SDL's displays. Without video there is
// one headless monitor of 1024 x 768 at 60 Hz. The primary monitor is first.
// Left out: monitors of other X screens (SDL draws on the default screen only).
#pragma once

#include <windef.h>

#include <string>
#include <vector>

struct QmMonitor {
    RECT rect; // desktop coordinates
    int hz;
    std::string name;
    int sdlDisplay; // SDL's display of exactly this rectangle, or -1
};

std::vector<QmMonitor> QmListMonitors();
