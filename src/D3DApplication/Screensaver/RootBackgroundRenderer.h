// The frames as the X root window's background picture (see RootBackground.h of
// the window layer): on the monitor the wallpaper was made for, and, when asked,
// a copy on every other monitor the frame does not cover (its middle part, or
// the whole frame in the middle of a larger monitor).
#pragma once

#include "DesktopRenderer.h"
#include "RootBackground.h"

#include <vector>

class RootBackgroundRenderer final : public DesktopRenderer {
public:
    // The frame size and its place on the root window; needs the saved desktop (RenderToDesktop::SaveDesktop).
    HRESULT Init(int width, int height, int x, int y, bool everyMonitor);
    HRESULT Update(const void* pixels) override;
    HRESULT Show() override;
    bool IsInitialized() override { return m_bInitialized; }

private:
    bool m_bInitialized = false;
    qmwindow::MonitorArea m_Frame;
    // The monitors that get a copy.
    std::vector<qmwindow::MonitorArea> m_Copies;
};
