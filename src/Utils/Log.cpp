#include "Log.h"

#include "NativePath.h"

#include <PlatformLog.h>
#include <windows.h>

#include <cstdarg>
#include <cstring>
#include <vector>

// Constructed before, and destroyed after, every ordinary static object, so that
// their constructors and destructors can log.
CLogFile MainLog __attribute__((init_priority(101)));
CExternLog ExternLog __attribute__((init_priority(102))) (&MainLog);

namespace {
// Routes what the platform layers report (a damaged registry file moved aside, ...)
// into the process log for as long as MainLog exists.
struct PlatformLogHook {
    PlatformLogHook()
    {
        QmSetPlatformLogHook([](const char* message) { LogPrintf(&MainLog, "%s", message); });
    }
    ~PlatformLogHook() { QmSetPlatformLogHook(nullptr); }
};
PlatformLogHook g_PlatformLogHook __attribute__((init_priority(103)));

constexpr size_t MessageBufferSize = 15000;
constexpr size_t MaxMessageLength = 14997;
const char LimitWarning[] = "WARNING! Maximum lines count was reached. Logging was suspended.\n";
} // namespace

bool CLog::Close() { return true; }

std::string CLog::GetText() { return std::string(); }

std::string CLog::GetName()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_sName;
}

CLogFile::~CLogFile() { CLogFile::Close(); }

void CLogFile::Append(const char* text)
{
    m_sText += text;
    if (m_sText.size() > kMaxKeptBytes) {
        // The oldest lines go, a quarter of the bound at a time, so the copy is cut seldom.
        const size_t cut = m_sText.size() - kMaxKeptBytes * 3 / 4;
        const size_t lineEnd = m_sText.find('\n', cut);
        m_sText.erase(0, lineEnd == std::string::npos ? cut : lineEnd + 1);
    }
    if (m_pFile) {
        std::fputs(text, m_pFile);
        std::fflush(m_pFile);
    }
}

bool CLogFile::Write(const char* text)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_iLineLimit == 0) {
        if (static_cast<int>(m_Ring.size()) >= m_iRingCapacity && !m_Ring.empty())
            m_Ring.pop_front();
        m_Ring.emplace_back(text);
        return true;
    }
    Append(text);
    if (m_iLineLimit > 0 && --m_iLineLimit == 0)
        Append(LimitWarning);
    return true;
}

bool CLogFile::Close()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_pFile) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    m_bFileOpen = false;
    return true;
}

std::string CLogFile::GetText()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_sText;
}

void CLogFile::SetLineLimit(int limit)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_iLineLimit = limit;
    if (limit != -1)
        return;
    for (const std::string& message : m_Ring)
        Append(message.c_str());
    m_Ring.clear();
}

bool CExternLog::Write(const char* text) { return m_pTarget->Write(text); }

bool CExternLog::Close() { return m_pTarget->Close(); }

std::string CExternLog::GetText() { return m_pTarget->GetText(); }

std::string CExternLog::GetName() { return m_pTarget->GetName(); }

void CExternLog::SetLineLimit(int limit) { m_pTarget->SetLineLimit(limit); }

bool LogPrintf(CLog* log, const char* format, ...)
{
    // Each call formats into its own buffer, so threads never share one.
    char message[MessageBufferSize];
    va_list args;
    va_start(args, format);
    const int formatted = std::vsnprintf(message, MaxMessageLength + 1, format, args);
    va_end(args);
    if (formatted < 0)
        message[0] = '\0';
    const size_t length = std::strlen(message);

    std::lock_guard<std::recursive_mutex> lock(log->m_Lock);
    SYSTEMTIME now;
    GetLocalTime(&now);
    char prefix[40];
    std::snprintf(prefix, sizeof prefix, "%02u:%02u:%02u:%04u - ", now.wHour, now.wMinute, now.wSecond,
                  now.wMilliseconds);

    std::string stamped;
    stamped.reserve(length + 64);
    if (log->m_bAtLineStart)
        stamped += prefix;
    for (size_t i = 0; i < length; ++i) {
        stamped += message[i];
        if (message[i] == '\n' && i + 1 < length)
            stamped += prefix;
    }
    log->m_bAtLineStart = length > 0 && message[length - 1] == '\n';
    return log->Write(stamped.c_str());
}

bool OpenLogFile(const char* path)
{
    std::lock_guard<std::recursive_mutex> lock(MainLog.m_Lock);
    FILE* file = std::fopen(NativePath(path).c_str(), "w+");
    if (!file)
        return false;
    if (MainLog.m_pFile)
        std::fclose(MainLog.m_pFile);
    MainLog.m_pFile = file;
    MainLog.m_bFileOpen = true;

    std::vector<char> fullPath(65535);
    const DWORD resolved = GetFullPathNameA(path, static_cast<DWORD>(fullPath.size()), fullPath.data(), nullptr);
    if (resolved > 0 && resolved < fullPath.size())
        MainLog.m_sName = fullPath.data();
    else
        MainLog.m_sName = path;
    return true;
}
