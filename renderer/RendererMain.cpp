// The renderer's entry: the log, the window system, the one application
// object, its start-up and its main loop.
//
// A screensaver daemon starts it with the window to draw into: XScreenSaver's
// "-window-id N" or "-root", or the XSCREENSAVER_WINDOW environment variable.
// Without a display it can only run headless in testing mode
// ("/TESTINGMODE=shots,first delay,interval").
#include "CommandLineSwitches.h"
#include "DaemonWindow.h"

#include "Scene/Quellmoor.h"
#include "Utils/Log.h"

#include <InputState.h>

#include <windows.h>
#include <winuser.h>

#include <string>

namespace {

const char kProgramName[] = "Quellmoor 3D Screensaver";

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

INT RunApplication(HINSTANCE instance, const std::string& commandLine, unsigned long daemonWindow)
{
    CQuellmoor application(commandLine);
    application.m_bForeignWindow = daemonWindow != 0;
    if (daemonWindow)
        application.m_iDaemonMonitor = DaemonWindowMonitor(daemonWindow);
    // A run that could not start ends with a failure the caller can see.
    INT exitCode = 1;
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
    const std::string commandLine = CommandLine(argc, argv);
    TestingModeCounts counts;
    const TestingModeSwitch testing = FindTestingMode(commandLine, &counts);
    if (testing == TestingModeSwitch::Malformed || testing == TestingModeSwitch::OutOfRange) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, TestingModeError(testing).c_str());
        return 2;
    }
    // The daemon's window is known before the window system starts, which a run in it
    // sets up differently.
    const unsigned long daemonWindow = DaemonWindow(argc, argv);
    if (daemonWindow && !DaemonWindowExists(daemonWindow)) {
        std::fprintf(stderr, "%s: the window 0x%lx handed over to draw into does not exist\n", kProgramName,
                     daemonWindow);
        return 2;
    }
    if (daemonWindow)
        QmAdoptForeignWindow(daemonWindow);
    // Without a display only testing mode can run; any other run stops at the start of
    // the framework with a message that says so.
    const bool display = QmInitWindowSystem();
    // The keyboard and mouse state the free camera and the hot keys read.
    QmSetEventObserver(DInputHandleSdlEvent);
    return RunApplication(GetModuleHandleA(nullptr), commandLine, display ? daemonWindow : 0);
}
