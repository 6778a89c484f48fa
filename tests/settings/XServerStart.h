// A virtual X server for the settings tests. Several tests start one at the same
// moment, and Xvfb then now and then loses the race for a display number: the start
// is tried again after a short, varying pause.
#pragma once

#include "../D3DApplication/XServer.h"

#include <chrono>
#include <memory>
#include <random>
#include <thread>

namespace settingstest {

inline std::unique_ptr<d3dapptest::XServer> StartXServer(int width, int height)
{
    std::minstd_rand pauses(static_cast<unsigned>(getpid()));
    std::unique_ptr<d3dapptest::XServer> server;
    for (int attempt = 0; attempt < 8; ++attempt) {
        server = std::make_unique<d3dapptest::XServer>(width, height);
        if (server->Running())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + pauses() % 400));
    }
    return server;
}

} // namespace settingstest
