// The renderer's entry: the log, the window system, the one application
// object, its start-up and its main loop.
//
// A screensaver daemon starts it with the window to draw into: XScreenSaver's
// "-window-id N" or "-root", or the XSCREENSAVER_WINDOW environment variable.
// Without a display it can only run headless in testing mode
// ("/TESTINGMODE=shots,first delay,interval").
#include "DaemonWindow.h"

#include "Scene/Quellmoor.h"
#include "Utils/Log.h"

#include <InputState.h>

#include <windows.h>
#include <winuser.h>

#include <cstdio>
#include <string>

namespace {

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
    CQuellmoor application(commandLine);
    application.m_bForeignWindow = foreignWindow;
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
    const std::string commandLine = CommandLine(argc, argv);
    const bool display = QmInitWindowSystem();
    const bool testing = commandLine.find("/TESTINGMODE=") != std::string::npos;
    if (!display && !testing) {
        std::fprintf(stderr, "%s: no display to draw on (set DISPLAY, or run /TESTINGMODE=3,10,5 headless)\n",
                     "Quellmoor 3D Screensaver");
        return 1;
    }
    // The keyboard and mouse state the free camera and the hot keys read.
    QmSetEventObserver(DInputHandleSdlEvent);
    const unsigned long daemonWindow = display ? DaemonWindow(argc, argv) : 0;
    if (daemonWindow)
        QmAdoptForeignWindow(daemonWindow);
    return RunApplication(GetModuleHandleA(nullptr), commandLine, daemonWindow != 0);
}
