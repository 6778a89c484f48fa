#include "CrashReport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Utils/Log.h"
#include "Utils/NativePath.h"
#include "SmtpMail.h"
#include "d3dapp.h"
#include "dbghelp.h"
#include "fileapi.h"
#include "winuser.h"

#include <OutsideFile.h>

void (*ReportSentHandler)() = nullptr;

namespace {

const int kSendButton = 202;
const int kDontSendButton = 200;
const int kOkButton = 1;

CrashReportConfig& Config()
{
    static CrashReportConfig s_Config = CrashReportConfig::FromBuild();
    return s_Config;
}

// The name an attachment is mailed under: the file's name, a log as ".txt".
std::string AttachmentName(const std::string& path)
{
    const size_t separator = path.find_last_of("\\/");
    std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.compare(dot, std::string::npos, ".log") == 0)
        name = name.substr(0, dot) + ".txt";
    return name;
}

bool IsDumpName(const std::string& path) { return path.size() >= 4 && path.compare(path.size() - 4, 4, ".dmp") == 0; }

// Set by the filter once its dump is on disk; read by the crash handling in the same signal.
volatile sig_atomic_t g_bDumpWritten = 0;

} // namespace

bool CrashDumpWritten() { return g_bDumpWritten != 0; }

bool IsOurDump(const std::string& path)
{
    // Only a dump this program wrote for this user: a file of another name's making that sits
    // in the shared temporary folder under the same name is never mailed.
    struct stat status = {};
    const std::string native = NativePath(path);
    if (lstat(native.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != getuid())
        return false;
    // Only the first line is read: a damaged dump without a line break is never read whole.
    QmOutsideFile::Status opened = QmOutsideFile::Status::Refused;
    std::string reason;
    const int fd = QmOutsideFile::Open(native, QmOutsideFile::Kind::Data, &opened, &reason);
    if (fd < 0)
        return false;
    static const char kFirstLine[] = "Quellmoor crash dump 1";
    const ssize_t length = sizeof(kFirstLine) - 1;
    char head[sizeof(kFirstLine)] = {};
    const ssize_t got = pread(fd, head, sizeof(head), 0);
    close(fd);
    return got >= length && std::memcmp(head, kFirstLine, length) == 0 && (got == length || head[length] == '\n');
}

void SetCrashReportConfig(const CrashReportConfig& config) { Config() = config; }

const char* MiniDumpPath()
{
    // Made once, before any crash: the filter runs in a signal handler, where building
    // the path (which allocates) could hang on a lock the crashed thread holds.
    static char s_acPath[MAX_PATH + 16] = {};
    static bool s_bMade = false;
    if (!s_bMade) {
        s_bMade = true;
        char folder[MAX_PATH + 1] = {};
        // Without a folder of the user's own there is no dump: the open of an empty path fails.
        const DWORD length = GetTempPathA(sizeof(folder), folder);
        if (length > 0 && length <= MAX_PATH)
            std::snprintf(s_acPath, sizeof(s_acPath), "%s%s", folder, "minidump.dmp");
    }
    return s_acPath;
}

LONG MiniDumpExceptionFilter(PEXCEPTION_POINTERS pointers)
{
    const char* path = MiniDumpPath();
    BOOL written = FALSE;
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        MINIDUMP_EXCEPTION_INFORMATION information = {GetCurrentThreadId(), pointers, FALSE};
        written = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, &information,
                                    nullptr, nullptr);
        CloseHandle(file);
    }
    g_bDumpWritten = written ? 1 : 0;
    if (FatalErrorHandler)
        FatalErrorHandler();
    return written ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH;
}

bool SendCrashReport(const std::vector<std::string>& paths, const CrashReportConfig& config)
{
    if (!config.IsComplete()) {
        LogPrintf(&MainLog, "Crash reports are not configured in this build: nothing is sent\n");
        return false;
    }
    std::string sender = config.strSenderName;
    for (char& c : sender)
        c = c == ' ' ? '_' : c;
    sender += "@" + config.strSenderDomain;

    CSmtpMail mail;
    mail.SetRecipient(config.strRecipient);
    mail.SetSender(config.strSenderName, sender);
    mail.SetSubject("Crash report data");
    mail.SetLogin(config.strMailUser, config.strMailPassword);
    for (const std::string& path : paths)
        if (!IsDumpName(path) || IsOurDump(path))
            mail.AddAttachment(path, AttachmentName(path));
    return mail.Send(config.strMailHost, config.strTrustedCertificates);
}

CrashReportPrompt MakeCrashReportPrompt(const std::vector<std::string>& saved, const CrashReportConfig& config)
{
    CrashReportPrompt prompt;
    prompt.strText = "This 3D screensaver has encountered a problem\n"
                     "and needs to close. We are sorry for the inconvenience.\n\n";
    if (config.IsComplete()) {
        // The user is told what goes where before saying yes.
        prompt.strText += "We have created an error report that you can send to us.\n"
                          "We will treat this report as confidencial and anonymous.\n"
                          "Please tell Tarnwick about this problem.\n\n"
                          "The report holds the screensaver's log and the crash dump, sent to " +
                          config.strRecipient + ".";
        prompt.Buttons = {{kDontSendButton, "Don't send", FALSE, TRUE},
                          {kSendButton, "Send Error Report", TRUE, FALSE}};
        prompt.iCloseId = kDontSendButton;
        return prompt;
    }
    // Nothing can be sent from this build: the user learns where to find what was kept.
    prompt.strText += "What happened was saved in these files:";
    for (const std::string& path : saved)
        prompt.strText += "\n" + NativePath(path);
    prompt.Buttons = {{kOkButton, "OK", TRUE, TRUE}};
    prompt.iCloseId = kOkButton;
    return prompt;
}

void ShowCrashReportDialog(const std::vector<std::string>& paths)
{
    // A report is made of a crash only: without a dump of ours there is nothing to tell.
    bool dumped = false;
    for (const std::string& path : paths)
        dumped = dumped || (IsDumpName(path) && IsOurDump(path));
    if (!dumped) {
        LogPrintf(&MainLog, "No crash dump of this program was found: no crash report is shown\n");
        exit(1);
    }
    // Only files that are there are named (a run without logging has no log).
    std::vector<std::string> saved;
    struct stat status = {};
    for (const std::string& path : paths)
        if (stat(NativePath(path).c_str(), &status) == 0)
            saved.push_back(path);
    const CrashReportConfig& config = Config();
    const CrashReportPrompt prompt = MakeCrashReportPrompt(saved, config);
    const INT_PTR choice = ShowButtonDialog("Error", prompt.strText.c_str(), prompt.Buttons.data(),
                                            static_cast<int>(prompt.Buttons.size()), prompt.iCloseId);
    // Only a report that went out counts as today's: a failed one may be sent after the next crash.
    if (choice == kSendButton && SendCrashReport(paths, config) && ReportSentHandler)
        ReportSentHandler();
    exit(1);
}
