#include "PlatformLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<QmPlatformLogHook> g_hook{nullptr};
} // namespace

void QmSetPlatformLogHook(QmPlatformLogHook hook) { g_hook.store(hook); }

void QmPlatformLog(const char* format, ...)
{
    char message[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    if (QmPlatformLogHook hook = g_hook.load())
        hook(message);
    else
        std::fputs(message, stderr);
}
