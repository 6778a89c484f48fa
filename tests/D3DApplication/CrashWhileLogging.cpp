// A program that crashes while another thread is stuck inside the log: the crash
// handling must still write its dump and start the report instance. Started again with
// "/SHOWEXCEPTION" it only leaves the marker file named by CRASH_MARKER.
#include "CrashHandler.h"
#include "Utils/Log.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

// The logging thread stops for good wherever it stands, often with the log's lock held.
void Park(int)
{
    for (;;)
        pause();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "/SHOWEXCEPTION") == 0) {
        std::ofstream(std::getenv("CRASH_MARKER")) << "report instance\n";
        return 0;
    }
    OpenLogFile(std::getenv("CRASH_LOG"));
    SetCrashReportAppName("Quellmoor crash test");
    InstallCrashHandling();
    std::signal(SIGUSR1, Park);
    std::thread logger([] {
        for (unsigned line = 0;; ++line)
            LogPrintf(&MainLog, "busy line %u\n", line);
    });
    usleep(static_cast<useconds_t>(2000 + std::rand() % 3000));
    pthread_kill(logger.native_handle(), SIGUSR1);
    usleep(1000);
    raise(SIGSEGV);
    logger.join();
    return 0;
}
