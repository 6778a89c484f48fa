// The crash hook of the renderer: a fatal signal or an internal error writes a
// crash record (the signal and the call stack) into the log file and ends the
// process. The crash report that mails it comes later.
#pragma once

#include <string>

// Installs the fatal-signal handlers; the record goes to logPath (may be empty).
void InstallCrashHandler(const std::string& logPath);
// Writes the record of an internal error and ends the process with code 1.
[[noreturn]] void CrashRestartHandler();
