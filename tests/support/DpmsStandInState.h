// What the DPMS stand-in (DpmsServerStandIn.cpp, preloaded into the program
// under test) answers as the X server's DPMS, kept in a folder both sides
// share: "state" holds one line of numbers, replaced whole so that a reader
// never sees half of it; "requests" gets a line for every change the program
// asked for ("ForceLevel 3", "Enable", "Disable").
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace dpmsstandin {

// The variable that names the shared folder in the program's environment.
constexpr char kFolderVariable[] = "QUELLMOOR_DPMS_STAND_IN";

struct State {
    int capable = 1;
    int enabled = 0;
    int level = 0; // 0 on, 1 stand-by, 2 suspend, 3 off, as DPMS numbers them
    int standby = 0, suspend = 0, off = 0;
};

// The files' paths, in a buffer of the caller's: the stand-in may be called
// from a fatal signal's handler (the program switches the monitors on there),
// so nothing on its way allocates.
inline const char* FilePath(char (&path)[512], const char* folder, const char* name)
{
    std::snprintf(path, sizeof(path), "%s/%s", folder, name);
    return path;
}

inline bool ReadState(const char* folder, State& state)
{
    char path[512];
    const int file = open(FilePath(path, folder, "state"), O_RDONLY);
    if (file < 0)
        return false;
    char text[128] = {};
    const ssize_t length = read(file, text, sizeof(text) - 1);
    close(file);
    int* const fields[] = {&state.capable, &state.enabled, &state.level, &state.standby, &state.suspend, &state.off};
    char* at = text;
    for (int* field : fields) {
        char* end = nullptr;
        *field = static_cast<int>(std::strtol(at, &end, 10));
        if (length <= 0 || end == at)
            return false;
        at = end;
    }
    return true;
}

// Written beside the file, then moved over it.
inline bool WriteState(const char* folder, const State& state)
{
    char path[512], temporary[512], name[64];
    std::snprintf(name, sizeof(name), "state.%d", static_cast<int>(getpid()));
    const int file = open(FilePath(temporary, folder, name), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0)
        return false;
    char text[128];
    const int length = std::snprintf(text, sizeof(text), "%d %d %d %d %d %d\n", state.capable, state.enabled,
                                     state.level, state.standby, state.suspend, state.off);
    const bool written = write(file, text, static_cast<size_t>(length)) == length;
    return close(file) == 0 && written && std::rename(temporary, FilePath(path, folder, "state")) == 0;
}

// One line per request; O_APPEND keeps lines whole when several processes write.
inline void AppendRequest(const char* folder, const char* request)
{
    char path[512], line[64];
    const int file = open(FilePath(path, folder, "requests"), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (file < 0)
        return;
    const int length = std::snprintf(line, sizeof(line), "%s\n", request);
    const ssize_t written = write(file, line, static_cast<size_t>(length));
    static_cast<void>(written); // a lost line shows as a missing request in the test
    close(file);
}

} // namespace dpmsstandin
