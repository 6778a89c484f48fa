// The main loop: messages, frame pacing and the two power countdowns.
#include "d3dapp.h"

#include "Utils/AppTimer.h"
#include "Utils/Log.h"
#include "Utils/MultimediaTimer.h"

#include <mmsystem.h>
#include <powerapi.h>

#include <cmath>

// Drawing and showing are separate steps: RenderFrame prepares a picture and PresentFrame shows it
// once it is due. Messages go first; idle work runs only when the queue is empty. The result is
// the exit code carried by WM_QUIT.
INT CD3DApplication::Run()
{
    if (m_bTestingMode)
        return RunTestingMode();
    MSG msg{};
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    // The peek may have copied a message that is still queued; clearing it leaves that message to
    // the loop.
    msg.message = WM_NULL;
    while (msg.message != WM_QUIT) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else {
            OnIdle();
            CheckMonitorPower();
            SendPeriodicAnalytics();
            if (m_bActive && m_bReady) {
                // After a pass that only waited, the drawn frame is still unshown, so it is kept
                // rather than drawn again.
                if (m_bPresentedLastPass && FAILED(RenderFrame())) {
                    // Rendering stops at once, while the posted WM_CLOSE lets HandleMessage do the
                    // orderly shutdown.
                    m_bActive = 0;
                    PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
                }
                // The frame cap applies without vertical sync or at interval ONE; with any other
                // interval every pass counts as due.
                const bool due =
                    !m_bVSync || m_PresentParams.PresentationInterval == D3DPRESENT_INTERVAL_ONE ? IsFrameDue() : true;
                // m_bActive is tested again because a failed RenderFrame has just cleared it.
                // IsFrameDue has already restarted its interval, even if CanRender now refuses.
                if (m_bActive && due && CanRender()) {
                    PresentFrame();
                    m_bPresentedLastPass = true;
                } else {
                    PreciseSleep(1);
                    m_bPresentedLastPass = false;
                }
                if (m_dwMonitorOffTimeout) {
                    const double now = DXUtil::AppTimer(DXUtil::TIMER_GETAPPTIME);
                    // A negative time means no step has been taken yet, so the first one counts
                    // zero seconds.
                    if (m_dLastMonitorCountdownTime < 0)
                        m_dLastMonitorCountdownTime = now;
                    StepMonitorCountdown(static_cast<float>(now - m_dLastMonitorCountdownTime));
                    m_dLastMonitorCountdownTime = now;
                }
            } else {
                PreciseSleep(100);
            }
            if (m_dwSleepTimeout) {
                if (m_bMonitorOff)
                    PreciseSleep(500);
                const DWORD now = timeGetTime();
                // A flag is needed because zero is a valid tick. The unsigned difference survives
                // the counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
                if (!m_bSleepCountdownStarted) {
                    m_bSleepCountdownStarted = true;
                    m_dwLastSleepCountdownTick = now;
                }
                StepSleepCountdown(static_cast<float>(now - m_dwLastSleepCountdownTick) * 0.001f);
                m_dwLastSleepCountdownTick = now;
            }
        }
        if (m_bMonitorOff)
            PreciseSleep(500);
    }
    return static_cast<INT>(msg.wParam);
}

void CD3DApplication::StepMonitorCountdown(float seconds)
{
    // With the manager program running, its event alone decides.
    if (m_hMonitorPowerOffEvent) {
        // A zero timeout only polls the event, so the frame loop never blocks here.
        if (WaitForSingleObject(m_hMonitorPowerOffEvent, 0) == WAIT_OBJECT_0) {
            m_fMonitorOffCountdown = -1;
            LogPrintf(&MainLog, "PM: m_hMonitorPowerOffEvent is signaling\n");
        } else {
            // Any positive value will do: it keeps the test below from firing until the event is
            // signalled.
            m_fMonitorOffCountdown = 1;
        }
    } else {
        m_fMonitorOffCountdown -= seconds;
    }
    // The flag keeps an expired countdown from powering off again on every pass.
    if (!m_bMonitorOff && m_fMonitorOffCountdown < 0)
        PowerOffMonitor();
}

// Returns true once the time has run out, whether or not suspending worked.
bool CD3DApplication::StepSleepCountdown(float seconds)
{
    m_fSleepCountdown -= seconds;
    if (m_fSleepCountdown >= 0)
        return false;
    m_bActive = 0;
    // The message is only queued here; Run handles it after the suspend calls return.
    PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
    LogPrintf(&MainLog, "PM: executing SetSuspendState\n");
    if (!SetSuspendState(FALSE, FALSE, FALSE)) {
        LogPrintf(&MainLog, "PM: SetSuspendState call failed! Error code: %u\n", GetLastError());
        if (!SetSystemPowerState(FALSE, FALSE)) {
            LogPrintf(&MainLog, "PM: SetSystemPowerState call failed! Error code: %u\n", GetLastError());
            // With both calls failed, a zero timeout turns the countdown off, so Run does not
            // retry on each pass.
            m_dwSleepTimeout = 0;
        }
    }
    return true;
}

// Shows a cleared picture first, then stops the clocks and rendering. OnUserInput is the
// counterpart that reverses this.
void CD3DApplication::PowerOffMonitor()
{
    LogPrintf(&MainLog, "PM: sending SC_MONITORPOWER\n");
    m_bMonitorOff = 1;
    if (m_pd3dDevice) {
        m_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        if (m_bMultihead)
            CopyToOtherHeads();
        IDirect3DSwapChain9* chain = nullptr;
        if (SUCCEEDED(m_pd3dDevice->GetSwapChain(0, &chain))) {
            // With DONOTWAIT, Present reports a busy device instead of blocking. Only that result
            // is retried; success or any other error ends the loop.
            while (chain->Present(nullptr, nullptr, nullptr, nullptr, D3DPRESENT_DONOTWAIT) == D3DERR_WASSTILLDRAWING)
                PreciseSleep(1);
            chain->Release();
        }
    }
    SendMessageA(m_hWnd, WM_USER, m_bMonitorOff, 0);
    DXUtil::AppTimer(DXUtil::TIMER_STOP);
    m_pGlobalTimer->Pause();
    // 2 asks for power off, as -1 in OnUserInput asks for power on. The notify form does not wait
    // for other programs' windows.
    SendNotifyMessageA(HWND_BROADCAST, WM_SYSCOMMAND, SC_MONITORPOWER, 2);
    m_bActive = 0;
    if (m_hMonitorPowerTimerStopEvent)
        SetEvent(m_hMonitorPowerTimerStopEvent);
    OnMonitorPowerChange(false);
}

// True at most once per interval, and a true answer uses that interval up, so call it once per
// pass.
bool CD3DApplication::IsFrameDue()
{
    if (!m_pFrameDueTimer)
        m_pFrameDueTimer = new CMultimediaTimer();
    const double interval = 1.0 / m_fMaxFrameRate;
    const double t = m_pFrameDueTimer->GetTime();
    if (t < interval)
        return false;
    // The remainder carries over, so the average rate is exactly the cap.
    m_pFrameDueTimer->m_dwStart = m_pFrameDueTimer->Now();
    // At a cap of 50 the interval is 20 ms; after 45 ms one frame is due and 5 ms carry over, so
    // the next comes 15 ms later. Missed intervals are not made up.
    m_pFrameDueTimer->m_fOffset = static_cast<float>(std::fmod(t, interval));
    return true;
}

// Only the wallpaper is ever held back: while its monitor is reported off or a screen saver is
// running. If the query fails, drawing goes on.
bool CD3DApplication::CanRender()
{
    if (!m_bWallpaperMode)
        return true;
    if (!m_bMonitorOn)
        return false;
    BOOL running = FALSE;
    if (!SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0))
        return true;
    return !running;
}

// The wallpaper asks DPMS once a second; without DPMS the monitor counts as on.
void CD3DApplication::CheckMonitorPower()
{
    if (!m_bWallpaperMode)
        return;
    const DWORD now = timeGetTime();
    // The flag lets the first poll through at once; the unsigned difference stays right when the
    // tick counter wraps.
    if (m_bMonitorPollStarted && now - m_dwLastMonitorPoll < 1000)
        return;
    m_bMonitorPollStarted = true;
    m_dwLastMonitorPoll = now;
    BOOL on = TRUE;
    if (GetDevicePowerState(nullptr, &on))
        OnMonitorReportedPower(on != FALSE,
                               on ? "GetDevicePowerState: Monitor On\n" : "GetDevicePowerState: Monitor Off\n");
}

// Both the polling and the power broadcasts end here, and only a change acts. Without that test a
// second "off" report would overwrite the saved m_bActive with 0, and the wallpaper would stay
// stopped when the monitor returns.
void CD3DApplication::OnMonitorReportedPower(bool on, const char* logLine)
{
    if (on == (m_bMonitorOn != 0))
        return;
    LogPrintf(&MainLog, "%s", logLine);
    m_bMonitorOn = on ? 1 : 0;
    if (on) {
        DXUtil::AppTimer(DXUtil::TIMER_START);
        m_pGlobalTimer->Resume();
        // A wallpaper the user had stopped stays stopped.
        m_bActive = m_bActiveBeforeMonitorOff;
    } else {
        DXUtil::AppTimer(DXUtil::TIMER_STOP);
        m_pGlobalTimer->Pause();
        // Must be saved before the next line clears it.
        m_bActiveBeforeMonitorOff = m_bActive;
        m_bActive = 0;
    }
    OnMonitorPowerChange(on);
}
