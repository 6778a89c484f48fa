// Testing mode: a fixed-step clock, screenshots at exact animation times, then the end.
#include "d3dapp.h"

#include "Screenshot.h"

#include "Utils/Log.h"

#include <cstdio>

namespace {
constexpr float kTestStep = 0.04f; // 25 frames make one second
constexpr long long kFramesPerSecond = 25;
// The pictures are numbered with two digits.
constexpr int kMaxShots = 99;
} // namespace

bool CD3DApplication::PumpTestingModeMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            return false;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

INT CD3DApplication::RunTestingMode()
{
    m_pGlobalTimer->SetSpeed(kTestStep);
    int shots = m_nTestShots;
    if (shots > kMaxShots) {
        LogPrintf(&MainLog, "Warning: testing mode takes at most %d pictures, not %d\n", kMaxShots, shots);
        shots = kMaxShots;
    }
    LogPrintf(&MainLog, "Testing mode: %d pictures, the first after %d s, then every %d s\n", shots, m_nTestFirstDelay,
              m_nTestInterval);
    long long frames = m_nTestFirstDelay * kFramesPerSecond;
    for (int shot = 1; shot <= shots; ++shot) {
        // Between pictures too: with no frames between them, a quit must still be heard.
        if (!PumpTestingModeMessages())
            return 1;
        for (long long frame = 0; frame < frames; ++frame) {
            if (!PumpTestingModeMessages())
                return 1;
            RenderFrame();
            PresentFrame();
        }
        PresentFrame();
        PresentFrame();
        char fileName[MAX_PATH];
        std::snprintf(fileName, sizeof(fileName), "%s%.2i.jpg", GetProductName(), shot);
        std::string error;
        if (FAILED(SaveScreenshot(m_dwCurrentMonitor, m_bMultihead, m_pd3dDevice, nullptr, fileName, error)))
            LogPrintf(&MainLog, "Failed to save screenshot: %s\n", error.c_str());
        else
            LogPrintf(&MainLog, "Screenshot saved: %s\n", fileName);
        frames = m_nTestInterval * kFramesPerSecond;
    }
    CleanupDevice();
    return 0;
}
