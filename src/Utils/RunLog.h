// Where a run of the programs keeps its log. Each kind of run has a file of its own,
// so a preview started while the wallpaper runs never writes into the wallpaper's
// log; runs of one kind share theirs, appending (see Log.h).
#pragma once

#include <string>

enum class RunKind { Screensaver, Preview, Wallpaper, Settings };

// The product name, the kind's suffix and ".log", in the folder of LogsRootDir (maker
// key) when set, else in the user's state folder; empty without any folder.
std::string RunLogPath(const std::string& productName, RunKind kind, bool use64BitView);

// Opens MainLog's file at the path unless DisableLogging (maker key) is exactly "1".
void OpenRunLog(const std::string& path, bool use64BitView);
