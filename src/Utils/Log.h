// The process log. Every subsystem writes printf-style text to MainLog:
//     LogPrintf(&MainLog, "Loading %s\n", name);
// Each line starts with the local time to the millisecond. What is written is also
// kept in memory (GetText), so that the application can read the log back even when
// no file could be opened: the last kMaxKeptBytes or so, as whole lines, since a
// screensaver runs for days and a fault may log on every frame.
// The log serialises its writers: the music threads and the network callback log
// too, and their messages never mix with those of the main thread.
// The file is shared with other runs of the same kind: it is opened for appending,
// and each message reaches it in one write under an exclusive lock, so the lines of
// two runs never cut into each other. What was logged before the file opened is
// written into it first; when no file can be opened, messages go to stderr too.
#pragma once

#include <deque>
#include <mutex>
#include <string>

class CLog {
public:
    // Writes ready text as it is: no time prefix, the line-start state untouched.
    virtual bool Write(const char* text) = 0;
    virtual bool Close();
    virtual std::string GetText();
    // The full path of the log file; empty until a file was opened.
    virtual std::string GetName();

protected:
    ~CLog() = default;

    // Held by LogPrintf across stamping and writing, and by every write; recursive
    // because LogPrintf calls Write with it held.
    std::recursive_mutex m_Lock;
    bool m_bAtLineStart = true;
    bool m_bFileOpen = false;
    std::string m_sName;

    friend bool LogPrintf(CLog* log, const char* format, ...);
    friend bool OpenLogFile(const char* path);
};

class CLogFile : public CLog {
public:
    CLogFile() = default;
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;
    ~CLogFile();

    bool Write(const char* text) override;
    bool Close() override;
    std::string GetText() override;
    // -1 (any negative value): unlimited; a positive value counts the messages still
    // allowed; 0 suspends the log, which then keeps only the last messages in a ring.
    // -1 also writes out what the ring holds.
    virtual void SetLineLimit(int limit);

    static constexpr size_t kMaxKeptBytes = 4 << 20;
    // A file grown beyond this is renamed to its name + ".old" when a run opens it.
    static constexpr long long kMaxFileBytes = 8 << 20;

private:
    void Append(const char* text);
    void Deliver(const char* text, size_t length);

    int m_iFile = -1;
    bool m_bMirrorToStderr = false;
    std::string m_sText;
    // How many bytes at the end of m_sText no file has received yet.
    size_t m_nUnfiled = 0;
    int m_iLineLimit = -1;
    int m_iRingCapacity = 10;
    std::deque<std::string> m_Ring;

    friend bool OpenLogFile(const char* path);
};

// Stands for another log (MainLog): everything it is asked to do goes there.
class CExternLog : public CLogFile {
public:
    explicit CExternLog(CLogFile* target)
        : m_pTarget(target)
    {
    }

    bool Write(const char* text) override;
    bool Close() override;
    std::string GetText() override;
    std::string GetName() override;
    void SetLineLimit(int limit) override;

private:
    CLogFile* m_pTarget;
};

extern CLogFile MainLog;
extern CExternLog ExternLog;

// Formats one message (cut to 14997 characters), stamps every line start with the
// local time and hands it to the log's Write.
bool LogPrintf(CLog* log, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Opens MainLog's file for appending and writes into it what was logged before.
// Refuses a link and anything but a regular file. On failure the log mirrors to stderr.
bool OpenLogFile(const char* path);
