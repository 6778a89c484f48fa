#include "CrashHandler.h"

#include "Utils/Log.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace {

// Opened at installation: a signal handler may only write to descriptors.
int g_iRecordFd = -1;
const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void WriteText(int fd, const char* text)
{
    if (fd >= 0 && write(fd, text, std::strlen(text)) < 0)
        return;
}

void WriteRecord(const char* what)
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    for (int fd : {g_iRecordFd, STDERR_FILENO}) {
        WriteText(fd, "\nCRASH: ");
        WriteText(fd, what);
        WriteText(fd, "\nCall stack:\n");
        if (fd >= 0)
            backtrace_symbols_fd(frames, count, fd);
    }
}

void OnFatalSignal(int signal)
{
    const char* name = signal == SIGSEGV  ? "segmentation fault (SIGSEGV)"
                       : signal == SIGBUS ? "bus error (SIGBUS)"
                       : signal == SIGFPE ? "arithmetic fault (SIGFPE)"
                       : signal == SIGILL ? "illegal instruction (SIGILL)"
                                          : "abort (SIGABRT)";
    WriteRecord(name);
    _exit(1);
}

} // namespace

void InstallCrashHandler(const std::string& logPath)
{
    if (g_iRecordFd < 0 && !logPath.empty())
        g_iRecordFd = open(logPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    // The stack is loaded now, not first inside a handler.
    void* frame[1];
    backtrace(frame, 1);
    struct sigaction action = {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
}

void CrashRestartHandler()
{
    LogPrintf(&MainLog, "CRASH: internal error; the renderer ends\n");
    MainLog.Close(); // the record goes after what the log holds
    WriteRecord("internal error");
    _exit(1);
}
