// Runs one of the built programs as a child process with extra environment and
// collects its standard error.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// Starts a child program with posix_spawn, polls for its end and kills it if it is still there
// when the object goes. The process id links these steps: it is positive while there is a child to
// reap and -1 when the spawn failed or the exit was already collected. An exit code is therefore
// handed out once, and a later wait returns -1 again.
extern char** environ;

namespace settingstest {

class ProgramRun {
public:
    ProgramRun(const std::string& program, const std::vector<std::string>& arguments, const std::string& errorFile)
    {
        // posix_spawn takes writable char pointers, so argv points into these copies. The vector
        // must not grow after the pointers are taken.
        std::vector<std::string> words = {program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&m_Pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ProgramRun()
    {
        if (m_Pid > 0) {
            // SIGKILL cannot be ignored, so the blocking wait below ends and no zombie stays
            // behind.
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
    }

    // The exit code once the program ended within the time, else -1 (still running).
    int WaitFor(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (m_Pid > 0) {
            int status = 0;
            if (waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
                m_Pid = -1;
                // An end by signal is mapped the way shells do it: SIGKILL, signal 9, gives 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            // The time is checked after the child, so a limit of 0 still looks once.
            if (std::chrono::steady_clock::now() > end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    pid_t m_Pid = -1;
};

} // namespace settingstest
