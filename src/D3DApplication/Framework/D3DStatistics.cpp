// The framework's usage statistics: the session begun at start-up and the
// periodic hits of the main loop.
#include "d3dapp.h"

#include "UsageStatistics.h"
#include "UsageStatisticsSession.h"
#include "Utils/MultimediaTimer.h"

void CD3DApplication::StartAnalyticsSession()
{
    UsageStatisticsStart start;
    start.strProductName = GetProductName();
    start.strVersion = GetVersion();
    start.strBuildHash = GetBuildHash();
    start.uBackBufferWidth = m_PresentParams.BackBufferWidth;
    start.uBackBufferHeight = m_PresentParams.BackBufferHeight;
    start.strLanguage = GetLanguage();
    start.bWallpaper = m_bWallpaperMode != 0;
    for (DWORD i = 0; i < m_dwNumMonitors && i < kMaxMonitors; ++i) {
        const RECT& screen = m_Monitors[i].rcScreen;
        start.monitorSizes.emplace_back(screen.right - screen.left, screen.bottom - screen.top);
    }
    // The frame timer runs from the construction of the application object.
    start.iStartupMilliseconds = static_cast<int>(m_pFrameTimer->GetTime() * 1000.0);
    m_pAnalytics = StartUsageStatisticsSession(start, m_strAnalyticsPage, m_StatisticsConfig);
    m_fLastAnalyticsTime = static_cast<float>(m_pFrameTimer->GetTime());
}

void CD3DApplication::SendPeriodicAnalytics()
{
    if (m_pAnalytics)
        SendPeriodicUsageHit(*m_pAnalytics, m_strAnalyticsPage, static_cast<float>(m_pFrameTimer->GetTime()),
                             m_fLastAnalyticsTime);
}
