/*
 * Puts a frame at its place on the root window, then centred copies of the same pixels on other
 * monitors. Init picks those monitors once, and Update goes through the list for each frame. Show
 * is a separate step that Update does not take.
 */
#include "RootBackgroundRenderer.h"

#include "Utils/Log.h"

#include <algorithm>

namespace {

bool Covers(const qmwindow::MonitorArea& frame, const qmwindow::MonitorArea& monitor)
{
    return monitor.x >= frame.x && monitor.y >= frame.y && monitor.x + monitor.width <= frame.x + frame.width &&
           monitor.y + monitor.height <= frame.y + frame.height;
}

} // namespace

HRESULT RootBackgroundRenderer::Init(int width, int height, int x, int y, bool everyMonitor)
{
    LogPrintf(&MainLog, "Initializing root background desktop renderer.\n");
    m_Frame = {x, y, width, height};
    m_Copies.clear();
    if (everyMonitor)
        for (const qmwindow::MonitorArea& monitor : qmwindow::DesktopMonitors())
            if (!Covers(m_Frame, monitor))
                m_Copies.push_back(monitor);
    m_bInitialized = width > 0 && height > 0;
    return m_bInitialized ? S_OK : E_FAIL;
}

HRESULT RootBackgroundRenderer::Update(const void* pixels)
{
    const int pitch = m_Frame.width * 4;
    if (!qmwindow::PutRootFrame(pixels, m_Frame.width, m_Frame.height, pitch, m_Frame.x, m_Frame.y))
        return E_FAIL;
    for (const qmwindow::MonitorArea& monitor : m_Copies) {
        const int width = std::min(monitor.width, m_Frame.width), height = std::min(monitor.height, m_Frame.height);
        const int left = (m_Frame.width - width) / 2, top = (m_Frame.height - height) / 2;
        // The pitch stays that of the full frame, since the cut rows still lie that far apart.
        // From a 1920 x 1080 frame, a 1280 x 1024 monitor gets the part starting at 320, 28; a
        // 2560 x 1440 one gets it whole, 320 and 180 pixels in.
        const char* middle = static_cast<const char*>(pixels) + static_cast<size_t>(top) * pitch + left * 4;
        qmwindow::PutRootFrame(middle, width, height, pitch, monitor.x + (monitor.width - width) / 2,
                               monitor.y + (monitor.height - height) / 2);
    }
    return S_OK;
}

HRESULT RootBackgroundRenderer::Show() { return qmwindow::ShowRootFrame() ? S_OK : E_FAIL; }
