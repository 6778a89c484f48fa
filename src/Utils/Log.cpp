#include "Log.h"

#include "NativePath.h"

#include <PlatformLog.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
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

// Writes all of it, going on after a signal or a short write.
void WriteAll(int fd, const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

void LockFile(int fd)
{
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) { }
}

// One message in one piece: a run of the same kind appending to the file waits.
void WriteLocked(int fd, const char* text, size_t length)
{
    LockFile(fd);
    WriteAll(fd, text, length);
    flock(fd, LOCK_UN);
}

// Never through a link, and never a FIFO or device, whose opening or writing could
// block the program or send its lines elsewhere.
int OpenForAppend(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat info { };
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A file grown too big goes aside as its name + ".old" before the run writes. The
// rename happens under the file's lock and only while the name still means the file
// that was opened, so two runs starting together rename it once; a run still
// writing into the old file keeps its lines whole there.
int OpenLogForAppend(const std::string& path)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = OpenForAppend(path);
        if (fd < 0)
            return -1;
        LockFile(fd);
        struct stat opened { };
        struct stat named { };
        const bool current = fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 &&
                             opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
        const bool tooBig = opened.st_size > CLogFile::kMaxFileBytes;
        if (current && tooBig)
            rename(path.c_str(), (path + ".old").c_str());
        flock(fd, LOCK_UN);
        if (current && !tooBig)
            return fd;
        close(fd);
    }
    return OpenForAppend(path);
}
} // namespace

bool CLog::Close() { return true; }

std::string CLog::GetText() { return std::string(); }

std::string CLog::GetName()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_sName;
}

CLogFile::~CLogFile() { CLogFile::Close(); }

void CLogFile::Deliver(const char* text, size_t length)
{
    if (m_iFile >= 0) {
        WriteLocked(m_iFile, text, length);
        return;
    }
    m_nUnfiled += length;
    if (m_bMirrorToStderr)
        WriteAll(STDERR_FILENO, text, length);
}

void CLogFile::Append(const char* text)
{
    m_sText += text;
    Deliver(text, std::strlen(text));
    if (m_sText.size() > kMaxKeptBytes) {
        // The oldest lines go, a quarter of the bound at a time, so the copy is cut seldom.
        const size_t cut = m_sText.size() - kMaxKeptBytes * 3 / 4;
        const size_t lineEnd = m_sText.find('\n', cut);
        m_sText.erase(0, lineEnd == std::string::npos ? cut : lineEnd + 1);
        m_nUnfiled = std::min(m_nUnfiled, m_sText.size());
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
    if (m_iFile >= 0) {
        close(m_iFile);
        m_iFile = -1;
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
    const int fd = OpenLogForAppend(NativePath(path));
    const char* unfiled = MainLog.m_sText.data() + MainLog.m_sText.size() - MainLog.m_nUnfiled;
    if (fd < 0) {
        // Nothing is lost for whoever watches the program: from now on it all goes to stderr too.
        if (!MainLog.m_bMirrorToStderr)
            WriteAll(STDERR_FILENO, unfiled, MainLog.m_nUnfiled);
        MainLog.m_bMirrorToStderr = true;
        return false;
    }
    if (MainLog.m_iFile >= 0)
        close(MainLog.m_iFile);
    MainLog.m_iFile = fd;
    MainLog.m_bFileOpen = true;
    MainLog.m_bMirrorToStderr = false;
    WriteLocked(fd, unfiled, MainLog.m_nUnfiled);
    MainLog.m_nUnfiled = 0;

    std::vector<char> fullPath(65535);
    const DWORD resolved = GetFullPathNameA(path, static_cast<DWORD>(fullPath.size()), fullPath.data(), nullptr);
    if (resolved > 0 && resolved < fullPath.size())
        MainLog.m_sName = fullPath.data();
    else
        MainLog.m_sName = path;
    return true;
}
