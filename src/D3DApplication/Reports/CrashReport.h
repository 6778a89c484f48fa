// The crash report: the dump written when the renderer crashes, and the dialog that offers
// to mail it with the log to the maker.
#pragma once

#include <string>
#include <vector>

#include "CrashReportConfig.h"
#include "excpt.h"

// Called once a report the user chose to send went out (null: nothing is called).
extern void (*ReportSentHandler)();

// The temporary folder + "minidump.dmp"; made on the first call, which installing the
// filter makes.
const char* MiniDumpPath();

// The unhandled-exception filter: writes "minidump.dmp" into the temporary folder, then
// calls FatalErrorHandler when one is installed.
LONG MiniDumpExceptionFilter(PEXCEPTION_POINTERS pointers);

// Asks the user and, when they agree, mails the files (a dump only when it is ours) and then
// calls ReportSentHandler if the mail went out. Never returns: exit code 1.
[[noreturn]] void ShowCrashReportDialog(const std::vector<std::string>& paths);

// The mailing half of the dialog: the attachments' names, the sender made from the display
// name, and the transfer. Nothing is sent when the build has no mail settings.
bool SendCrashReport(const std::vector<std::string>& paths, const CrashReportConfig& config);

// Whether the file is a crash dump of this program, written for this user.
bool IsOurDump(const std::string& path);

// Where the reports go; the build's settings unless a test set others.
void SetCrashReportConfig(const CrashReportConfig& config);
