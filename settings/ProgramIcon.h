// The program's icon (the valley, as the wallpaper's tray shows it) on every
// window and dialog the settings program opens.
#pragma once

#include <string>

// The PNG the screensaver file carries; empty when it carries none.
std::string ProgramIconResource();
// Makes the picture the default icon of every window made from now on. GTK
// must be up. False, with a line in the log, for bytes that are no picture.
bool SetProgramIcon(const std::string& png);
