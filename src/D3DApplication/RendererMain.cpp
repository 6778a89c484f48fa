// The renderer's entry: the log, the window system, the one application
// object, its start-up and its main loop.
//
// A screensaver daemon starts it with the window to draw into: XScreenSaver's
// "-window-id N" or "-root", or the XSCREENSAVER_WINDOW environment variable.
// Without a display it can only run headless in testing mode
// ("/TESTINGMODE=shots,first delay,interval").
#include "DaemonWindow.h"
#include "FrameSceneApp.h"

#include "Utils/Log.h"
#include "Utils/RegistryHelpers.h"

#include <windows.h>
#include <winuser.h>

#include <cstdio>
#include <string>

namespace {
const char ProductName[] = "Quellmoor";
const char AppName[] = "Quellmoor 3D Screensaver";
const char Version[] = "1.0";
const char MakerKey[] = "Software\\Tarnwick";

// The product name + ".log", in the folder of LogsRootDir, else in the system folder.
std::string LogFilePath()
{
    std::string folder;
    DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "LogsRootDir", folder, true);
    if (folder.empty()) {
        char systemFolder[MAX_PATH] = {};
        GetSystemDirectoryA(systemFolder, MAX_PATH);
        folder = systemFolder;
    }
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    return folder + ProductName + ".log";
}

void OpenLog()
{
    std::string disabled;
    DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "DisableLogging", disabled, true);
    if (disabled != "1")
        OpenLogFile(LogFilePath().c_str());
    LogPrintf(&MainLog, "%s %s (%s %s)\n", AppName, Version, __DATE__, __TIME__);
    LogPrintf(&MainLog, "Architecture: x64\n");
    LogPrintf(&MainLog, "Build Hash: %s\n", "");
}

// The command line as Windows hands it to the entry: the arguments, without the program.
std::string CommandLine(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

INT RunApplication(HINSTANCE instance, const std::string& commandLine, bool foreignWindow)
{
    CFrameSceneApp application(commandLine, foreignWindow);
    INT exitCode = 0;
    if (SUCCEEDED(application.Create(instance)))
        exitCode = application.Run();
    if (application.m_pd3dDevice && application.m_bResetDeviceOnCleanup)
        application.m_pd3dDevice->Reset(application.m_pPresentParams);
    ShowWindow(application.m_hWnd, SW_HIDE);
    UpdateWindow(application.m_hWnd);
    LogPrintf(&MainLog, "Release m_pd3dDevice\n");
    if (application.m_pd3dDevice)
        application.m_pd3dDevice->Release();
    application.m_pd3dDevice = nullptr;
    LogPrintf(&MainLog, "Release m_pD3D\n");
    if (application.m_pD3D)
        application.m_pD3D->Release();
    application.m_pD3D = nullptr;
    DestroyWindow(application.m_hWnd);
    return exitCode;
}

} // namespace

int main(int argc, char** argv)
{
    OpenLog();
    const std::string commandLine = CommandLine(argc, argv);
    const bool display = QmInitWindowSystem();
    const bool testing = commandLine.find("/TESTINGMODE=") != std::string::npos;
    if (!display && !testing) {
        std::fprintf(stderr, "%s: no display to draw on (set DISPLAY, or run /TESTINGMODE=3,10,5 headless)\n", AppName);
        return 1;
    }
    const unsigned long daemonWindow = display ? DaemonWindow(argc, argv) : 0;
    if (daemonWindow)
        QmAdoptForeignWindow(daemonWindow);
    return RunApplication(GetModuleHandleA(nullptr), commandLine, daemonWindow != 0);
}
