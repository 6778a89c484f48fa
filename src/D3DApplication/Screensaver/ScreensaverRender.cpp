// One frame of the application: the scene, then its overlays (the debug
// overlay and the tuning panel, the frame rate and the F1 help), and the
// frame statistics.
#include "ScreensaverAppInclude.h"

#include "HelpText.h"

#include "Graphics/DebugInfo.h"
#include "Graphics/DeviceStateManager.h"
#include "Utils/Log.h"
#include "Utils/TuningControl/Branch.h"

#include <algorithm>
#include <cstdio>

// The first call reads the overlay settings. Each call then clears, draws the scene, collects the
// overlay texts and draws them together before EndScene. If BeginScene fails, the frame is neither
// drawn nor counted, and S_OK is still returned.
HRESULT CScreensaverApp::Render()
{
    FrameOverlaySettings& overlay = m_Overlay;
    if (!overlay.read) {
        // Read once: a change during the run does not bring the panel up.
        overlay.read = true;
        // The clock for the average starts at the first frame, so loading time does not lower the
        // figure that DestroyDeviceObjects logs.
        m_fFPSStartTime = static_cast<float>(m_Timer.GetTime());
        overlay.panel =
            *m_Tuning.GetValuePtr("Tuning.EnableDraw") > 0.5f && *m_Tuning.GetValuePtr("EnableControl") > 0.5f;
        overlay.shadowX = *m_Tuning.GetValuePtr("NamesTextShadowShiftX");
        overlay.shadowY = *m_Tuning.GetValuePtr("NamesTextShadowShiftY");
        auto channel = [this](const char* name) {
            // The value is cut to a whole number and only its low byte is kept: 255 gives 1.0,
            // while 300 wraps to 44 / 255.
            return static_cast<float>(static_cast<int>(*m_Tuning.GetValuePtr(name)) & 0xFF) / 255.0f;
        };
        overlay.color = D3DXCOLOR(channel("LogoColorR"), channel("LogoColorG"), channel("LogoColorB"), 1.0f);
    }

    if (SUCCEEDED(m_pd3dDevice->BeginScene())) {
        m_pStateManager->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
        DWORD clear = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
        // Clear fails if it is asked for a stencil buffer that the depth format doesn't have.
        if (m_dwStencilBits)
            clear |= D3DCLEAR_STENCIL;
        m_pd3dDevice->Clear(0, nullptr, clear, m_ClearColor, 1.0f, 0);
        // From here on only red, green and blue are written, so drawing leaves the target's alpha
        // as it is.
        m_pStateManager->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);

        // From now on OnKeyDown and OnMouseMove may end the run.
        m_bFirstFrameDrawn = 1;
        RenderScene();
        if (m_bSoundReady)
            UpdateSoundListener();

        if (overlay.panel && m_bTuningPanelShown) {
            // What the scene gathered on the debug overlay (labels, axes, debug
            // vectors, the console) shows under the panel that tunes it.
            CDebugInfo::GetInstance()->Render();
            m_pd3dDevice->SetPixelShader(nullptr);
            TuningControl::CPanelStyle style = m_Tuning.ReadPanelLook("Tuning");
            // ReadPanelLook is called anew each frame, so the scale is applied once to a new style
            // and does not build up.
            style.m_fFontScale *= m_fTextScale;
            m_Tuning.DrawHeader(m_Text, style);
            m_Tuning.GetRoot().Draw(m_Text, style, 0, 0, " --------", m_Tuning.GetCursorRow(),
                                    m_Tuning.GetShowDetails());
        }
        if (m_bShowFPS) {
            char fps[32];
            std::snprintf(fps, sizeof(fps), "FPS: %4.1f", m_fFrameRate);
            const float x = 8 * m_fScaleX, y = 8 * m_fScaleY;
            // The black copy goes in first to lie beneath the coloured one. With both scales 2 and
            // a shift of 1, the shadow is at (16, 16) and the text at (14, 14).
            m_Text.AddText(fps, D3DXVECTOR2(x, y), D3DXCOLOR(0, 0, 0, 1), m_fTextScale);
            m_Text.AddText(fps, D3DXVECTOR2(x - overlay.shadowX * m_fScaleX, y - overlay.shadowY * m_fScaleY),
                           overlay.color, m_fTextScale);
        }
        CHelpText& help = CHelpText::Instance();
        help.m_fShadowX = overlay.shadowX * m_fScaleX;
        help.m_fShadowY = overlay.shadowY * m_fScaleY;
        help.Draw(m_Text);
        if (!m_Text.GetItems().empty())
            m_Text.Draw();
        // Without this the texts of earlier frames would pile up, since each frame adds its own
        // again.
        m_Text.Clear();
        m_pd3dDevice->EndScene();

        ++m_nFPSFrames;
        // Rates of 1 or less are left out, so a rate still at 0 does not become the lowest.
        if (m_fFrameRate > 1) {
            if (!overlay.rateSampled) {
                overlay.rateSampled = true;
                // The first usable rate seeds both limits, so neither is compared with a value
                // that was never measured.
                m_fFPSLowest = m_fFPSHighest = m_fFrameRate;
            }
            m_fFPSLowest = std::min(m_fFPSLowest, m_fFrameRate);
            m_fFPSHighest = std::max(m_fFPSHighest, m_fFrameRate);
        }
    }

    if (!overlay.memoryLogged) {
        overlay.memoryLogged = true;
        constexpr double kMegabyte = 1048576.0;
        // The counters are divided by 1048576, so 52428800 is logged as 50.0. This comes after the
        // first frame's drawing and therefore includes what that frame created.
        LogPrintf(&MainLog, "Total video memory used: %.1f\n", m_pStateManager->m_uTotalMemory / kMegabyte);
        LogPrintf(&MainLog, " vertex buffers: %.1f\n", m_pStateManager->m_uVertexBufferMemory / kMegabyte);
        LogPrintf(&MainLog, " index buffers: %.1f\n", m_pStateManager->m_uIndexBufferMemory / kMegabyte);
        LogPrintf(&MainLog, " created textures: %.1f\n", m_pStateManager->m_uCreatedTextureMemory / kMegabyte);
        LogPrintf(&MainLog, " loaded textures: %.1f\n", m_pStateManager->m_uLoadedTextureMemory / kMegabyte);
    }
    return S_OK;
}
