#include "CrashHandler.h"

#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "CrashReport.h"
#include "RootBackground.h"
#include "SignalSafeDigits.h"
#include "Utils/Log.h"
#include "Utils/NativePath.h"
#include "Utils/RegistryHelpers.h"
#include "d3dapp.h"
#include "dbghelp.h"

extern char** environ;

namespace {

// CrashRestartHandler mostly runs inside the fatal-signal handler, where reading the registry,
// building paths or asking for the time zone could hang on a lock the crashed thread holds:
// all it needs is made when the handling is installed.
std::string g_strCrashReportAppName;
char g_acProgram[MAX_PATH] = {};
char g_acRunSwitch[16] = {};
char g_acLogPath[MAX_PATH] = {};
char g_acLastReportDay[8] = {};
long g_lUtcOffset = 0;

std::string ReportKey() { return "Software\\Tarnwick\\" + g_strCrashReportAppName; }

// "ddMMyy" of a local time given as seconds since 1970, by arithmetic alone.
void FormatDay(long long localSeconds, char (&day)[8])
{
    long long days = localSeconds / 86400 - (localSeconds % 86400 < 0 ? 1 : 0);
    // Civil date from a day number (proleptic Gregorian calendar).
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const int dayOfMonth = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    const int values[3] = {dayOfMonth, month, static_cast<int>(year % 100)};
    for (int i = 0; i < 3; ++i)
        SignalSafeDecimal(values[i], &day[2 * i], 2);
    day[6] = '\0';
}

} // namespace

void SetCrashReportAppName(const std::string& name) { g_strCrashReportAppName = name; }

void SetCrashRestartSwitch(const char* runSwitch) { std::strncpy(g_acRunSwitch, runSwitch, sizeof(g_acRunSwitch) - 1); }

std::string ErrorReportDay()
{
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    char day[8];
    FormatDay(static_cast<long long>(now) + local.tm_gmtoff, day);
    return day;
}

void InstallCrashHandling()
{
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    g_lUtcOffset = local.tm_gmtoff;
    std::string lastReport;
    DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, ReportKey(), "LastErrorReportTime", lastReport, true);
    std::strncpy(g_acLastReportDay, lastReport.c_str(), sizeof(g_acLastReportDay) - 1);
    char program[MAX_PATH] = {};
    if (GetModuleFileNameA(nullptr, program, MAX_PATH) != 0)
        std::strncpy(g_acProgram, NativePath(program).c_str(), sizeof(g_acProgram) - 1);
    std::strncpy(g_acLogPath, MainLog.GetName().c_str(), sizeof(g_acLogPath) - 1);
    MiniDumpPath();

    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(MiniDumpExceptionFilter);
    FatalErrorHandler = CrashRestartHandler;
}

void RecordErrorReportTime()
{
    const std::string day = ErrorReportDay();
    DXUtil::WriteRegistryString(HKEY_LOCAL_MACHINE, ReportKey(), "LastErrorReportTime", day, true);
    std::strncpy(g_acLastReportDay, day.c_str(), sizeof(g_acLastReportDay) - 1);
}

void CrashRestartHandler()
{
    // A wallpaper on the root background gives the user's background back first.
    qmwindow::RestoreRootBackgroundFromSignal();
    char today[8];
    FormatDay(static_cast<long long>(std::time(nullptr)) + g_lUtcOffset, today);
    // Only a crash that left its dump is reported (an internal error leaves none).
    if (!CrashDumpWritten() || std::strcmp(today, g_acLastReportDay) == 0 || g_acProgram[0] == '\0')
        _exit(1);
    // The log is not closed: every line reached its file when it was written, and its lock
    // may be held by the thread this signal stopped or by another one.
    // The program and the switch as two arguments: no shell splits the path.
    char* const argv[] = {g_acProgram, const_cast<char*>("/SHOWEXCEPTION"), g_acRunSwitch[0] ? g_acRunSwitch : nullptr,
                          nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, g_acProgram, nullptr, nullptr, argv, environ) == 0)
        _exit(1);
    ShowCrashReportDialog({g_acLogPath, MiniDumpPath()});
}
