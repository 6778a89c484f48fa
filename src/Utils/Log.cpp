#include "Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

CLogFile MainLog;

namespace {
std::mutex g_logMutex;
}

bool CLogFile::Write(const char* text)
{
    m_sText += text;
    std::fputs(text, stderr);
    return true;
}

bool LogPrintf(CLog* log, const char* format, ...)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    char buffer[15000];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return log->Write(buffer);
}
