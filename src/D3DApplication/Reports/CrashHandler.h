// The renderer's crash handling: a crash writes the dump and starts the renderer again with
// "/SHOWEXCEPTION", whose crash report dialog offers to mail the log and the dump; once the
// user sent a report, other crashes that day end quietly.
#pragma once

#include <string>

// The name the day of the last report is kept under ("Software\Tarnwick\" + name).
void SetCrashReportAppName(const std::string& name);
// The fatal-signal filter that writes the dump, and CrashRestartHandler as FatalErrorHandler.
void InstallCrashHandling();
// Starts the renderer again to show the report, or shows it here when that fails; ends the process.
[[noreturn]] void CrashRestartHandler();
// Records today as the day of the last sent report.
void RecordErrorReportTime();
// Today's local date as "ddMMyy".
std::string ErrorReportDay();
