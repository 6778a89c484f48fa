// Finding and starting the renderer. It is taken only from places the product
// put it: the settings program's own folder and the installation folders the
// installer recorded; never from the current folder or a search path. A
// candidate counts only as a regular file the user may execute.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The candidates for the file, in the order they are tried.
std::vector<std::string> GetRendererCandidates(const std::string& fileName);
// The first candidate that is an executable regular file, or an empty text.
std::string GetRendererPath(const std::string& fileName);
// The path up to and including its last separator ("/" or "\"); empty without one.
std::string GetFolderOfPath(const std::string& path);
// Where a run starts: AppPath, else the first uninstall key's InstallLocation, else
// the folder the renderer was found in, which also stands in for a recorded folder that
// does not exist.
std::string GetRendererWorkingFolder(const std::string& rendererPath);
// Starts the renderer with the arguments (no shell, no path search) in the working
// folder; the process id, or -1 with errno set.
pid_t StartRenderer(const std::string& path, const std::vector<std::string>& arguments,
                    const std::string& workingFolder);
// The screensaver run: find, start, wait. Shows the error box and returns false when
// the renderer is missing or cannot be started.
bool RunScreensaver();
