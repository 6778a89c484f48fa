// The renderer's crash handling: a crash writes the dump and starts the renderer again with
// "/SHOWEXCEPTION", whose crash report dialog offers to mail the log and the dump (or, in a
// build that cannot send, says where they are); once the user sent a report, other crashes
// that day end quietly. An error that left no dump ends the process without a dialog.
#pragma once

#include <string>

// The name the day of the last report is kept under ("Software\Tarnwick\" + name).
void SetCrashReportAppName(const std::string& name);
// The switch that gives the restarted renderer the crashed run's kind ("/w", "-window-id"
// or none), so that its report takes that run's log.
void SetCrashRestartSwitch(const char* runSwitch);
// The fatal-signal filter that writes the dump, and CrashRestartHandler as FatalErrorHandler.
void InstallCrashHandling();
// Starts the renderer again to show the report, or shows it here when that fails; ends the process.
[[noreturn]] void CrashRestartHandler();
// Records today as the day of the last sent report.
void RecordErrorReportTime();
// Today's local date as "ddMMyy".
std::string ErrorReportDay();
