// The fixture of the renderer's runs on a virtual X server: the server, a
// folder that holds the run's settings, locks and log, and the environment a
// run gets (this server, software rendering, no sound device, no buses of the
// machine's own session).
#pragma once

#include "TempFolder.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace d3dapptest {

// Polls the condition every 100 ms until it holds or the time is up.
template <class Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

// The renderer processes run with that home folder.
inline std::vector<pid_t> RendererProcesses(const std::string& home)
{
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        const std::string folder = std::string("/proc/") + entry->d_name;
        std::error_code error;
        const auto exe = std::filesystem::read_symlink(folder + "/exe", error);
        if (error || exe != std::filesystem::path(QUELLMOOR_RENDERER))
            continue;
        std::ifstream environ(folder + "/environ", std::ios::binary);
        std::string variable;
        while (std::getline(environ, variable, '\0'))
            if (variable == "HOME=" + home)
                found.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
    }
    if (proc)
        closedir(proc);
    return found;
}

class XRunTest : public ::testing::Test {
protected:
    XRunTest(int width, int height, const std::string& folder)
        : m_Server(width, height)
        , m_Folder(folder)
    {
    }
    void SetUp() override { QM_REQUIRE_XVFB(m_Server); }

    std::vector<std::string> Environment() const
    {
        return {"DISPLAY=" + m_Server.Name(),
                "WAYLAND_DISPLAY",
                "LIBGL_ALWAYS_SOFTWARE=1",
                "ALSOFT_DRIVERS=null",
                "HOME=" + m_Folder.Path().string(),
                "XDG_CONFIG_HOME=" + m_Folder.Path().string(),
                "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/quellmoor-test-bus",
                "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quellmoor-test-session-bus",
                "NO_AT_BRIDGE=1"};
    }
    // The screensaver run's log, in the state folder the renderer process was given.
    std::string Log(const std::filesystem::path& folder) const
    {
        return ReadFile(folder / "quellmoor" / "Quellmoor.log");
    }

    XServer m_Server;
    TempFolder m_Folder;
};

} // namespace d3dapptest
