// Testing mode: a fixed-step clock, screenshots at exact animation times, then the end.
#include "d3dapp.h"

#include "Screenshot.h"

#include "Utils/Log.h"

#include <cstdio>

namespace {
constexpr float kTestStep = 0.04f; // 25 frames make one second
constexpr int kFramesPerSecond = 25;
} // namespace

INT CD3DApplication::RunTestingMode()
{
    m_pGlobalTimer->SetSpeed(kTestStep);
    int frames = m_nTestFirstDelay * kFramesPerSecond;
    for (int shot = 1; shot <= m_nTestShots; ++shot) {
        for (int frame = 0; frame < frames; ++frame) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT)
                    return 1;
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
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
