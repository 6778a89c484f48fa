#include "ManagerLauncher.h"

#include "ErrorBox.h"

#include <sysinfoapi.h>

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

std::string GetManagerPath()
{
    char folder[2048] = {};
    GetSystemDirectoryA(folder, sizeof(folder));
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + "Tarnwick Saverdeck.scr";
}

bool StartManager(const std::string& path)
{
    struct stat info;
    bool started = false;
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        std::string program = path, modeSwitch = "/c";
        char* argv[] = {program.data(), modeSwitch.data(), nullptr};
        // The manager is not waited for: the kernel reaps it once this program ends.
        signal(SIGCHLD, SIG_IGN);
        pid_t pid = -1;
        started = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) == 0;
    }
    if (!started)
        ShowErrorBox(nullptr, "Can't find main file! Please reinstall manager.", "Error!");
    return started;
}
