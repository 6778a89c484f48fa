// The process log. Every subsystem writes printf-style text to MainLog:
//     LogPrintf(&MainLog, "Loading %s\n", name);
#pragma once

#include <string>

class CLog {
public:
    virtual bool Write(const char* text) = 0;

protected:
    ~CLog() = default;
};

class CLogFile : public CLog {
public:
    bool Write(const char* text) override;
    std::string GetText() const { return m_sText; }

private:
    std::string m_sText;
};

extern CLogFile MainLog;

bool LogPrintf(CLog* log, const char* format, ...) __attribute__((format(printf, 2, 3)));
