// The wallpaper's start at login: the Run value "TarnwickAnimatedWallpaper" of the
// user's Run key, which the renderer shares, mirrored by a desktop autostart entry
// ($XDG_CONFIG_HOME/autostart/quellmoor-wallpaper.desktop) that the session starts.
#pragma once

#include <string>

namespace Autostart {

// The quoted renderer path followed by " /w": the renderer in the recorded
// installation folder (AppPath, else InstallLocation), else beside this program.
// Empty when no renderer can be named.
std::string GetCommand();
// Whether the Run value holds exactly that command (and the command is not empty).
bool IsSet();
// Writes the Run value and the desktop entry, or removes both; false when a write failed.
bool Set(bool on);
// The desktop entry's path.
std::string DesktopEntryPath();

} // namespace Autostart
