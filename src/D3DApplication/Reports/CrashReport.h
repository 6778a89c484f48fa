// The crash report: the dump written when the renderer crashes, and the dialog that offers
// to mail it with the log to the maker.
#pragma once

#include <string>
#include <vector>

#include "CrashReportConfig.h"
#include "excpt.h"
#include <winuser.h>

// Called once a report the user chose to send went out (null: nothing is called).
extern void (*ReportSentHandler)();

// The user's temporary folder + "minidump.dmp" (empty without such a folder); made on the
// first call, which installing the filter makes.
const char* MiniDumpPath();

// The unhandled-exception filter: writes "minidump.dmp" into the temporary folder, then
// calls FatalErrorHandler when one is installed.
LONG MiniDumpExceptionFilter(PEXCEPTION_POINTERS pointers);

// Whether the filter wrote its dump in this process (safe to ask in a signal handler).
bool CrashDumpWritten();

// What the crash report dialog says and offers: sending only when the build can send, else
// where the files were saved (the paths given), with one button.
struct CrashReportPrompt {
    std::string strText;
    std::vector<DIALOGBUTTON> Buttons;
    int iCloseId = 0;
};
CrashReportPrompt MakeCrashReportPrompt(const std::vector<std::string>& saved, const CrashReportConfig& config);

// Shows the prompt when a dump of ours is among the files (nothing otherwise); when the user
// agrees to send, mails the files (a dump only when it is ours) and then calls
// ReportSentHandler if the mail went out. Never returns: exit code 1.
[[noreturn]] void ShowCrashReportDialog(const std::vector<std::string>& paths);

// The mailing half of the dialog: the attachments' names, the sender made from the display
// name, and the transfer. Nothing is sent when the build has no mail settings.
bool SendCrashReport(const std::vector<std::string>& paths, const CrashReportConfig& config);

// Whether the file is a crash dump of this program, written for this user.
bool IsOurDump(const std::string& path);

// Where the reports go; the build's settings unless a test set others.
void SetCrashReportConfig(const CrashReportConfig& config);
