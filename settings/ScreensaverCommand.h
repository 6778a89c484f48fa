// The screensaver command line: which of the five modes to run and the window
// handle that came with it ("/p 1234", "/c:1234", "/s" ...).
#pragma once

#include <string>

struct ScreensaverCommand {
    enum Mode { Settings, Preview, Run, Exit, ChangePassword };
    Mode mode = Settings;
    // The owner of the settings dialog and the parent of the preview; 0 for none.
    int window = 0;
};

// The line begins with the program's name (quoted whole, or up to its first blank).
ScreensaverCommand ParseCommandLine(const std::string& commandLine);
// The process's arguments as such a line: the program's name quoted, then the
// arguments separated by blanks.
std::string JoinCommandLine(int argc, char** argv);
