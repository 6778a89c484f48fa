// The autostart box: the wallpaper's start at login (the switch the renderer's
// menu shares, WallpaperAutostart) set to start the installed renderer.
#pragma once

#include <string>

namespace Autostart {

// The quoted renderer path followed by " /w": the renderer in the recorded
// installation folder (AppPath, else InstallLocation), else beside this program.
// Empty when no renderer can be named.
std::string GetCommand();
// Whether the Run value holds exactly that command (and the command is not empty).
bool IsSet();
// On: the switch set to that command (false without one); off: the switch cleared.
// False when a write failed.
bool Set(bool on);

} // namespace Autostart
