// Start-up of the screensaver application before the framework's own, and the
// run around the framework's main loop.
#include "ScreensaverAppInclude.h"

#include "CrashHandler.h"
#include "CrashReport.h"
#include "Utils/Localization.h"
#include "Utils/Log.h"
#include "Utils/NativePath.h"
#include "Utils/RegistryHelpers.h"

#include <fileapi.h>
#include <sysinfoapi.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

extern char** environ;

namespace {

const char MakerKey[] = "Software\\Tarnwick";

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

// The product name + ".log" in the folder of LogsRootDir, else in the system folder.
std::string CScreensaverApp::LogFilePath() const
{
    std::string folder;
    DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "LogsRootDir", folder, m_Settings.m_bUse64BitView);
    if (folder.empty())
        folder = SystemFolder();
    return WithSeparator(folder) + m_strProductName + ".log";
}

HRESULT CScreensaverApp::Create(HINSTANCE instance)
{
    SetCrashReportAppName(m_strAppName);
    ReportSentHandler = RecordErrorReportTime;
    if (m_strCommandLine.find("/SHOWNORES") != std::string::npos) {
        MessageBoxA(nullptr,
                    Localization::Translate("Can't find the resource file! Please reinstall screensaver.").c_str(),
                    Localization::Translate("Error!").c_str(), MB_ICONERROR);
        std::exit(0);
    }
    if (m_strCommandLine.find("/SHOWEXCEPTION") != std::string::npos) {
        char temporary[MAX_PATH + 1] = {};
        GetTempPathA(sizeof(temporary), temporary);
        ReadSettings();
        ShowCrashReportDialog({LogFilePath(), std::string(temporary) + "minidump.dmp"});
    }

    if (!m_InstanceLock.Acquire(InstanceName())) {
        LogPrintf(&MainLog, "Error: another instance keeps running; this one ends\n");
        return E_FAIL;
    }
    // A running wallpaper pauses while a screensaver runs.
    if (!m_bWallpaperMode)
        CInstanceLock::Send("Tarnwick Animated Wallpaper", CInstanceLock::Pause);

    // Testing mode keeps the generator's fixed start, so its runs repeat.
    if (!m_bTestingMode)
        std::srand(static_cast<unsigned>(std::time(nullptr)));

    SYSTEMTIME now{};
    GetSystemTime(&now);
    m_strWindowTitle =
        (m_bWallpaperMode ? m_strWallpaperAppName : m_strAppName) + "(c) " + std::to_string(now.wYear) + " Tarnwick";
    m_szWindowTitle = m_strWindowTitle.c_str();

    std::string disabled;
    DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "DisableLogging", disabled, m_Settings.m_bUse64BitView);
    const std::string logPath = LogFilePath();
    if (disabled != "1")
        OpenLogFile(logPath.c_str());
    LogPrintf(&MainLog, "%s %s (%s %s)\n", (m_bWallpaperMode ? m_strWallpaperAppName : m_strAppName).c_str(),
              m_strVersion.c_str(), __DATE__, __TIME__);
    LogPrintf(&MainLog, "Architecture: %s\n", sizeof(void*) == 8 ? "x64" : "x86");
    LogPrintf(&MainLog, "Build Hash: %s\n", GetBuildHash());

    InstallCrashHandling();

    m_Tuning.LoadControlFile();

    std::string appPath;
    DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, SettingsKey(), "AppPath", appPath, m_Settings.m_bUse64BitView);
    LogPrintf(&MainLog, "Installation directory: %s\n", appPath.c_str());

    m_Tuning.SetChangeHandler(this);
    ReadSettings();

    m_dwCurrentMonitor = static_cast<DWORD>(GetIntSetting("CurMonitor"));
    m_bMultihead = GetIntSetting("EnableMultiMonitorMode");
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
        StartSettingsProgram();
    return result;
}

// The settings program lies next to the renderer; the renderer waits up to a
// minute for it, as a screensaver run that hands over to its settings.
void CScreensaverApp::StartSettingsProgram()
{
    const std::string path = WithSeparator(SystemFolder()) + m_strAppName + ".scr";
    const std::string posixPath = NativePath(path);
    LogPrintf(&MainLog, "Opening settings window: %s ... ", posixPath.c_str());
    if (access(posixPath.c_str(), X_OK) != 0) {
        LogPrintf(&MainLog, "failed (the settings program is missing)\n");
        return;
    }
    char* const argv[] = {const_cast<char*>(posixPath.c_str()), nullptr};
    pid_t child = 0;
    const int error = posix_spawn(&child, posixPath.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0) {
        LogPrintf(&MainLog, "failed (%d)\n", error);
        return;
    }
    LogPrintf(&MainLog, "succeeded\n");
    for (int waited = 0; waited < 60000; waited += 100) {
        if (waitpid(child, nullptr, WNOHANG) != 0)
            return;
        PreciseSleep(100);
    }
}
