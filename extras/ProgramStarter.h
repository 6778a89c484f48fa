// Starting another program from the engine without waiting for it. While
// the screensaver asks for a password nothing is started: the locked screen
// must not open programs behind it.
#pragma once

#include <string>
#include <vector>

namespace DXUtil {

// commandLine holds the parameters (blank-separated, double quotes group
// words). With useShell a path that is not an executable file is opened with
// the desktop's handler for it. True when the program was started.
bool StartProgram(const std::string& path, const std::string& commandLine, bool useShell);

// Whether "ScreenSaverIsSecure" under the user's "Control Panel\Desktop" is "1".
bool IsScreenSaverSecure();

// A command line split into words: blanks separate, double quotes group.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

} // namespace DXUtil
