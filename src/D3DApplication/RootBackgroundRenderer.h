// The frames as the X root window's background picture (see RootBackground.h of
// the window layer), placed on the monitor the wallpaper was made for.
#pragma once

#include "DesktopRenderer.h"

class RootBackgroundRenderer final : public DesktopRenderer {
public:
    // The frame size and its place on the root window; needs the saved desktop (RenderToDesktop::SaveDesktop).
    HRESULT Init(int width, int height, int x, int y);
    HRESULT Update(const void* pixels) override;
    HRESULT Show() override;
    bool IsInitialized() override { return m_bInitialized; }

private:
    bool m_bInitialized = false;
    int m_iWidth = 0, m_iHeight = 0, m_iX = 0, m_iY = 0;
};
