// XScreenSaver 6 for one test: its settings file in the test's home folder,
// the daemon on the test's X server, and its command tool. The daemon runs no
// programs for root: a test running as root runs it as nobody.
#pragma once

#include "RendererProcess.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace d3dapptest {

class XScreenSaverDaemon {
public:
    static bool Installed() { return std::filesystem::exists("/usr/bin/xscreensaver"); }

    // settings: the lines of ~/.xscreensaver after the quiet defaults (mode, programs, ...).
    XScreenSaverDaemon(const std::filesystem::path& home, const std::string& display, const std::string& settings,
                       std::vector<std::string> environment)
        : m_strCommand("HOME=" + home.string() + " DISPLAY=" + display + " ")
    {
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            EXPECT_NE(nullptr, nobody);
            if (nobody) {
                EXPECT_EQ(0, chown(home.c_str(), nobody->pw_uid, nobody->pw_gid));
            }
            m_strCommand += "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
        }
        {
            std::ofstream file(home / ".xscreensaver");
            file << "timeout: 0:30:00\nlock: False\nsplash: False\nfade: False\nunfade: False\n" << settings;
        }
        chmod((home / ".xscreensaver").c_str(), 0644);
        environment.push_back("HOME=" + home.string());
        std::vector<std::string> daemon{"/usr/bin/xscreensaver", "-no-splash"};
        if (geteuid() == 0)
            daemon.insert(daemon.begin(), {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
        m_pDaemon = std::make_unique<ChildProcess>(daemon, environment, home.string());
    }
    ~XScreenSaverDaemon()
    {
        m_pDaemon->Signal(SIGTERM);
        m_pDaemon->Wait(std::chrono::seconds(10));
    }

    // "-activate", "-deactivate": 0 once the daemon took it.
    int Command(const std::string& argument) const
    {
        return std::system((m_strCommand + "xscreensaver-command " + argument + " >/dev/null 2>&1").c_str());
    }

private:
    std::string m_strCommand;
    std::unique_ptr<ChildProcess> m_pDaemon;
};

} // namespace d3dapptest
