// What the DPMS stand-in (DpmsServerStandIn.cpp, preloaded into the program
// under test) answers as the X server's DPMS, kept in a folder both sides
// share: "state" holds one line of numbers, replaced whole so that a reader
// never sees half of it; "requests" gets a line for every change the program
// asked for ("ForceLevel 3", "Enable", "Disable").
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace dpmsstandin {

// The variable that names the shared folder in the program's environment.
constexpr char kFolderVariable[] = "QUELLMOOR_DPMS_STAND_IN";

struct State {
    int capable = 1;
    int enabled = 0;
    int level = 0; // 0 on, 1 stand-by, 2 suspend, 3 off, as DPMS numbers them
    int standby = 0, suspend = 0, off = 0;
};

inline std::string StatePath(const std::string& folder) { return folder + "/state"; }
inline std::string RequestsPath(const std::string& folder) { return folder + "/requests"; }

inline bool ReadState(const std::string& folder, State& state)
{
    FILE* file = std::fopen(StatePath(folder).c_str(), "r");
    if (!file)
        return false;
    const bool read = std::fscanf(file, "%d %d %d %d %d %d", &state.capable, &state.enabled, &state.level,
                                  &state.standby, &state.suspend, &state.off) == 6;
    std::fclose(file);
    return read;
}

inline bool WriteState(const std::string& folder, const State& state)
{
    const std::string temporary = StatePath(folder) + "." + std::to_string(getpid());
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file)
        return false;
    std::fprintf(file, "%d %d %d %d %d %d\n", state.capable, state.enabled, state.level, state.standby, state.suspend,
                 state.off);
    return std::fclose(file) == 0 && std::rename(temporary.c_str(), StatePath(folder).c_str()) == 0;
}

} // namespace dpmsstandin
