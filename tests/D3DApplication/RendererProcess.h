// Runs a program (the renderer by default) as a child process with its own
// environment and working folder, and waits for it with a time limit.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace d3dapptest {

class ChildProcess {
public:
    // argv: the program and its arguments; env: "NAME=value" to set, "NAME" alone to remove.
    ChildProcess(std::vector<std::string> argv, const std::vector<std::string>& env, const std::string& folder)
    {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const std::string& change : env) {
                const std::string name = change.substr(0, change.find('='));
                replaced = replaced || entry.rfind(name + "=", 0) == 0;
            }
            if (!replaced)
                environment.push_back(entry);
        }
        for (const std::string& change : env)
            if (change.find('=') != std::string::npos)
                environment.push_back(change);
        std::vector<char*> argp, envp;
        for (std::string& a : argv)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, 2, (folder + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (posix_spawn(&m_Pid, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0)
            m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess()
    {
        if (m_Pid > 0 && !m_bDone) {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
    }

    bool Started() const { return m_Pid > 0; }
    void Signal(int signal) const { kill(m_Pid, signal); }
    bool Running()
    {
        Poll();
        return !m_bDone;
    }
    // The exit code, or -1 when it did not end in time (or ended by a signal).
    int Wait(std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!m_bDone && std::chrono::steady_clock::now() < end) {
            Poll();
            if (!m_bDone)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_bDone && WIFEXITED(m_nStatus) ? WEXITSTATUS(m_nStatus) : -1;
    }

private:
    void Poll()
    {
        if (!m_bDone && m_Pid > 0 && waitpid(m_Pid, &m_nStatus, WNOHANG) == m_Pid)
            m_bDone = true;
    }

    pid_t m_Pid = -1;
    int m_nStatus = 0;
    bool m_bDone = false;
};

// The renderer with the given arguments. Unless env says otherwise, its
// registry, its instance locks and its log are in the folder, so that runs of
// several tests at once do not meet.
class RendererProcess : public ChildProcess {
public:
    RendererProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                    const std::string& folder)
        : ChildProcess(WithProgram(args), WithFolders(env, folder), folder)
    {
    }

private:
    static std::vector<std::string> WithFolders(std::vector<std::string> env, const std::string& folder)
    {
        for (const char* name :
             {"QUELLMOOR_REGISTRY_DIR", "XDG_RUNTIME_DIR", "XDG_STATE_HOME", "QUELLMOOR_SYSTEM_DIR"}) {
            bool given = false;
            for (const std::string& change : env)
                given = given || change.substr(0, change.find('=')) == name;
            if (!given)
                env.push_back(std::string(name) + "=" + folder);
        }
        return env;
    }
    static std::vector<std::string> WithProgram(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{QUELLMOOR_RENDERER};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
};

} // namespace d3dapptest
