// DPMS for a test on a server without it: the state the preloaded stand-in
// (DpmsServerStandIn.cpp) answers the program with, set and read here, and the
// changes the program asked for.
//     DpmsStandIn dpms(state);
//     env: dpms.Environment() ... dpms.SetLevel(3) ... dpms.Requests()
#pragma once

#include "DpmsStandInState.h"
#include "TempFolder.h"

#include <fstream>
#include <string>
#include <vector>

// A sanitized program wants the sanitizer's runtime before any preloaded
// library: the stand-in is for the plain build, whose programs users run.
#ifdef QUELLMOOR_SANITIZED
#define QM_REQUIRE_DPMS_STAND_IN() GTEST_SKIP() << "sanitized build: no library is preloaded before its runtime"
#else
#define QM_REQUIRE_DPMS_STAND_IN() static_cast<void>(0)
#endif

class DpmsStandIn {
public:
    explicit DpmsStandIn(const dpmsstandin::State& state) { dpmsstandin::WriteState(m_Folder.Path().c_str(), state); }

    // What the program's environment needs: the library first, then the state's folder.
    std::vector<std::string> Environment() const
    {
        return {std::string("LD_PRELOAD=") + QUELLMOOR_DPMS_STAND_IN_LIBRARY,
                std::string(dpmsstandin::kFolderVariable) + "=" + m_Folder.Path().string()};
    }
    dpmsstandin::State State() const
    {
        dpmsstandin::State state;
        dpmsstandin::ReadState(m_Folder.Path().c_str(), state);
        return state;
    }
    // As the monitors going off or coming on by themselves (their own time-out, a key).
    void SetLevel(int level)
    {
        dpmsstandin::State state = State();
        state.level = level;
        dpmsstandin::WriteState(m_Folder.Path().c_str(), state);
    }
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> requests;
        std::ifstream file(m_Folder.Path() / "requests");
        for (std::string line; std::getline(file, line);)
            requests.push_back(line);
        return requests;
    }

private:
    TempFolder m_Folder{"dpms"};
};
