// Construction and destruction of the framework, its window procedure and
// the process-wide pieces of d3dapp.
#include "d3dapp.h"

#include "CommandLineSwitches.h"

#include "Utils/GlobalTimer.h"
#include "Utils/Log.h"
#include "Utils/MultimediaTimer.h"

#include <mmsystem.h>

#include <stdexcept>

void (*FatalErrorHandler)() = nullptr;

namespace {
CD3DApplication* g_pApplication = nullptr;
} // namespace

void ReportInternalError(const char* file, unsigned line)
{
    LogPrintf(&MainLog, "Error in %s, line %u\n", file, line);
    if (FatalErrorHandler)
        FatalErrorHandler();
}

CD3DApplication::CD3DApplication(const std::string& commandLine)
{
    g_pApplication = this;
    TestingModeCounts counts;
    const TestingModeSwitch testing = FindTestingMode(commandLine, &counts);
    if (testing == TestingModeSwitch::Valid) {
        m_nTestShots = counts.shots;
        m_nTestFirstDelay = counts.firstDelay;
        m_nTestInterval = counts.interval;
        m_bTestingMode = 1;
        // Before the clock exists: testing mode runs on the fixed-step clock.
        GlobalTimerKind = GlobalTimerFixedStep;
    } else if (testing != TestingModeSwitch::Absent) {
        // Create reports it and stops; the run must not go on as a normal one.
        m_bTestingModeInvalid = true;
        m_strTestingModeError = TestingModeError(testing);
    }
    m_pGlobalTimer = GetGlobalTimer();
    m_pFrameTimer = new CMultimediaTimer();
    // The manager program's events: it is told when our monitor countdown stops,
    // starts and restarts, and may ask for the monitor to go off.
    m_hMonitorPowerTimerStopEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, kManagerStopTimerEvent);
    m_hMonitorPowerTimerStartEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, kManagerStartTimerEvent);
    m_hMonitorPowerTimerRestartEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, kManagerRestartTimerEvent);
    m_hMonitorPowerOffEvent = OpenEventA(SYNCHRONIZE, FALSE, kManagerMonitorPowerOffEvent);
}

// The global clock belongs to the process (GetGlobalTimer), not to this object.
CD3DApplication::~CD3DApplication()
{
    for (HANDLE event : {m_hMonitorPowerTimerStopEvent, m_hMonitorPowerTimerStartEvent,
                         m_hMonitorPowerTimerRestartEvent, m_hMonitorPowerOffEvent})
        if (event)
            CloseHandle(event);
    delete m_pFrameTimer;
    delete m_pFrameRateTimer;
    delete m_pFrameDueTimer;
    if (g_pApplication == this)
        g_pApplication = nullptr;
}

CD3DApplication* CD3DApplication::Instance() { return g_pApplication; }

LRESULT CALLBACK CD3DApplication::WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!g_pApplication)
        return DefWindowProcA(hWnd, message, wParam, lParam);
    return g_pApplication->HandleMessage(hWnd, message, wParam, lParam);
}

void CD3DApplication::PreciseSleep(DWORD milliseconds)
{
    timeBeginPeriod(m_dwTimerResolution);
    Sleep(milliseconds);
    timeEndPeriod(m_dwTimerResolution);
}

HRESULT CD3DApplication::CreateDeviceAttempt(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags,
                                             D3DPRESENT_PARAMETERS* params)
{
    return m_pD3D->CreateDevice(adapter, type, focus, flags, params, &m_pd3dDevice);
}
