#include "PlatformLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<QmPlatformLogHook> g_hook{nullptr};
} // namespace

void QmSetPlatformLogHook(QmPlatformLogHook hook) { g_hook.store(hook); }

namespace {

void Deliver(const char* format, va_list args, bool alsoToStderr)
{
    char message[2048];
    std::vsnprintf(message, sizeof(message), format, args);
    QmPlatformLogHook hook = g_hook.load();
    if (hook)
        hook(message);
    if (!hook || alsoToStderr)
        std::fputs(message, stderr);
}

} // namespace

void QmPlatformLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Deliver(format, args, false);
    va_end(args);
}

void QmPlatformReport(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Deliver(format, args, true);
    va_end(args);
}
