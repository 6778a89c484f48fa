// The wallpaper's desktop output without a desktop window: it saves the user's
// desktop background, makes the frames the background and puts the user's back.
#pragma once

#include "RootBackgroundRenderer.h"

#include <windows.h>

class RenderToDesktop {
public:
    RenderToDesktop() = default;
    RenderToDesktop(const RenderToDesktop&) = delete;
    RenderToDesktop& operator=(const RenderToDesktop&) = delete;
    ~RenderToDesktop() { delete m_pRootRenderer; }

    HRESULT SaveDesktop();
    // Shows the frames as the desktop's background (again, after a stop).
    HRESULT ApplyBackground();
    // The user's background back, unless the user chose another one meanwhile.
    HRESULT RestoreDesktop();

    bool m_bReady = false;
    DesktopRenderer* m_pRenderer = nullptr;
    RootBackgroundRenderer* m_pRootRenderer = nullptr; // owned
    bool m_bSaved = false;
};
