// Start-up of the screensaver application before the framework's own, and the
// run around the framework's main loop.
#include "ScreensaverAppInclude.h"

#include "CommandLineSwitches.h"
#include "CrashHandler.h"
#include "CrashReport.h"
#include "Utils/Localization.h"
#include "Utils/Log.h"
#include "Utils/NativePath.h"
#include "Utils/RegistryHelpers.h"
#include "Utils/RunLog.h"

#include <fileapi.h>
#include <sysinfoapi.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern char** environ;

namespace {

std::string SystemFolder()
{
    char folder[MAX_PATH] = {};
    GetSystemDirectoryA(folder, MAX_PATH);
    return folder;
}

std::string WithSeparator(std::string folder)
{
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/'))
        folder += '\\';
    return folder;
}

} // namespace

const char* CScreensaverApp::InstanceName() const
{
    return m_bWallpaperMode ? "Tarnwick Animated Wallpaper" : "Tarnwick Screensaver";
}

// A run in a window handed over with "-window-id" (the settings dialog's Preview)
// logs apart from the screensaver runs of a daemon.
RunKind CScreensaverApp::GetRunKind() const
{
    if (m_bWallpaperMode)
        return RunKind::Wallpaper;
    for (size_t at = m_strCommandLine.find("-window-id"); at != std::string::npos;
         at = m_strCommandLine.find("-window-id", at + 1)) {
        const bool starts = at == 0 || m_strCommandLine[at - 1] == ' ' || m_strCommandLine[at - 1] == '-';
        const size_t end = at + std::strlen("-window-id");
        if (starts && (end == m_strCommandLine.size() || m_strCommandLine[end] == ' '))
            return RunKind::Preview;
    }
    return RunKind::Screensaver;
}

// A daemon's run on a further monitor adds the monitor's number to the name.
std::string CScreensaverApp::LogFilePath() const
{
    const std::string monitor = m_iDaemonMonitor > 1 ? " (monitor " + std::to_string(m_iDaemonMonitor) + ")" : "";
    return RunLogPath(m_strProductName + monitor, GetRunKind(), m_Settings.m_bUse64BitView);
}

HRESULT CScreensaverApp::Create(HINSTANCE instance)
{
    SetCrashReportAppName(m_strAppName);
    ReportSentHandler = RecordErrorReportTime;
    if (HasSwitch(m_strCommandLine, "/SHOWNORES")) {
        MessageBoxA(nullptr,
                    Localization::Translate("Can't find the resource file! Please reinstall screensaver.").c_str(),
                    Localization::Translate("Error!").c_str(), MB_ICONERROR);
        std::exit(0);
    }
    if (HasSwitch(m_strCommandLine, "/SHOWEXCEPTION")) {
        ReadSettings();
        ShowCrashReportDialog({LogFilePath(), MiniDumpPath()});
    }

    // A daemon starts one run per monitor, each in its own window: those runs
    // live beside each other, and the wallpaper sees the daemon's own state.
    if (!m_bForeignWindow) {
        if (!m_InstanceLock.Acquire(InstanceName())) {
            const std::string reason = m_InstanceLock.Failure().empty()
                                           ? "another instance keeps running; this one ends"
                                           : m_InstanceLock.Failure();
            LogPrintf(&MainLog, "Error: %s\n", reason.c_str());
            // The log is not open yet: say it where the caller sees it.
            std::fprintf(stderr, "%s: %s\n", m_strAppName.c_str(), reason.c_str());
            return E_FAIL;
        }
        // A running wallpaper pauses while a screensaver runs.
        if (!m_bWallpaperMode)
            CInstanceLock::Send("Tarnwick Animated Wallpaper", CInstanceLock::Pause);
    }

    // Testing mode keeps the generator's fixed start, so its runs repeat.
    if (!m_bTestingMode)
        std::srand(static_cast<unsigned>(std::time(nullptr)));

    SYSTEMTIME now{};
    GetSystemTime(&now);
    m_strWindowTitle =
        (m_bWallpaperMode ? m_strWallpaperAppName : m_strAppName) + "(c) " + std::to_string(now.wYear) + " Tarnwick";
    m_szWindowTitle = m_strWindowTitle.c_str();

    OpenRunLog(LogFilePath(), m_Settings.m_bUse64BitView);
    LogPrintf(&MainLog, "%s %s (%s %s)\n", (m_bWallpaperMode ? m_strWallpaperAppName : m_strAppName).c_str(),
              m_strVersion.c_str(), __DATE__, __TIME__);
    LogPrintf(&MainLog, "Architecture: %s\n", sizeof(void*) == 8 ? "x64" : "x86");
    LogPrintf(&MainLog, "Build Hash: %s\n", GetBuildHash());

    // The restarted renderer's report takes this run's log.
    const RunKind kind = GetRunKind();
    SetCrashRestartSwitch(kind == RunKind::Wallpaper ? "/w" : kind == RunKind::Preview ? "-window-id" : "");
    InstallCrashHandling();

    m_Tuning.LoadControlFile();

    std::string appPath;
    DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, SettingsKey(), "AppPath", appPath, m_Settings.m_bUse64BitView);
    LogPrintf(&MainLog, "Installation directory: %s\n", appPath.c_str());

    m_Tuning.SetChangeHandler(this);
    ReadSettings();

    m_dwCurrentMonitor = static_cast<DWORD>(GetIntSetting("CurMonitor"));
    // A daemon's window is one monitor's: the daemon runs a renderer of its own on each other monitor.
    m_bMultihead = m_bForeignWindow ? 0 : GetIntSetting("EnableMultiMonitorMode");
    m_bMultiMonitor = GetIntSetting("ShowBlackScreens");
    if (m_Settings.Exists("AntialisingLevel", CSettingsValue::TypeInt)) {
        m_dwMultiSampleMode = 2;
        m_dwMultiSampleLevel = static_cast<DWORD>(GetIntSetting("AntialisingLevel"));
    } else {
        if (GetIntSetting("EnableAntialiasing"))
            m_dwMultiSampleMode = 1;
        m_dwMultiSampleLevel = static_cast<DWORD>(GetIntSetting("AntialiasingQualityLevel"));
    }
    if (GetIntSetting("DisableMonitorSleep"))
        m_bDisableMonitorSleep = 1;

    return CD3DApplication::Create(instance);
}

INT CScreensaverApp::Run()
{
    const INT result = CD3DApplication::Run();
    if (m_bWallpaperMode) {
        WriteAutostart();
        RemoveTrayIcon();
    }
    if (m_bOpenSettingsOnExit)
        StartSettingsProgram(false);
    return result;
}

// The settings program lies next to the renderer. Chosen from the wallpaper's
// menu it opens with "/c" while the wallpaper goes on, and is reaped once it
// ends; after the S key the run is over and waits up to a minute for it.
void CScreensaverApp::StartSettingsProgram(bool fromMenu)
{
    const std::string path = WithSeparator(SystemFolder()) + m_strAppName + ".scr";
    const std::string posixPath = NativePath(path);
    LogPrintf(&MainLog, "Opening settings window: %s%s ... ", posixPath.c_str(), fromMenu ? " /c" : "");
    if (access(posixPath.c_str(), X_OK) != 0) {
        LogPrintf(&MainLog, "failed (the settings program is missing)\n");
        return;
    }
    char* const withSwitch[] = {const_cast<char*>(posixPath.c_str()), const_cast<char*>("/c"), nullptr};
    char* const alone[] = {const_cast<char*>(posixPath.c_str()), nullptr};
    pid_t child = 0;
    const int error = posix_spawn(&child, posixPath.c_str(), nullptr, nullptr, fromMenu ? withSwitch : alone, environ);
    if (error != 0) {
        LogPrintf(&MainLog, "failed (%d)\n", error);
        return;
    }
    LogPrintf(&MainLog, "succeeded\n");
    if (fromMenu) {
        m_SettingsPrograms.push_back(child);
        return;
    }
    for (int waited = 0; waited < 60000; waited += 100) {
        if (waitpid(child, nullptr, WNOHANG) != 0)
            return;
        PreciseSleep(100);
    }
}

void CScreensaverApp::ReapSettingsPrograms()
{
    std::erase_if(m_SettingsPrograms, [](pid_t child) { return waitpid(child, nullptr, WNOHANG) != 0; });
}
