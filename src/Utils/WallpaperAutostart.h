// The wallpaper's start at login, one switch for the renderer's menu and the
// settings program: the Run value "TarnwickAnimatedWallpaper" of the user's Run key
// holds the wallpaper's command line (the empty text: off), and a desktop autostart
// entry of the same name ($XDG_CONFIG_HOME/autostart/TarnwickAnimatedWallpaper.desktop),
// which the desktop session starts, is written or removed with it.
#pragma once

#include <string>

namespace WallpaperAutostart {

inline constexpr char RunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char ValueName[] = "TarnwickAnimatedWallpaper";

// Empty when neither an absolute XDG_CONFIG_HOME nor HOME is set.
std::string DesktopEntryPath();
// The Run value's text into command; false, command untouched, when it cannot be read.
bool ReadCommand(std::string& command);
// Sets the Run value to the command line (the empty text turns the start off; the value
// stays) and writes the desktop entry, titled name, or removes it for the empty text.
// False, logged, when a write failed.
bool WriteCommand(const std::string& command, const std::string& name);

} // namespace WallpaperAutostart
