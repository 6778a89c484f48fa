// The usage statistics as the application runs them: one session begun after the
// device exists, and the periodic hits of the main loop. The application keeps the
// returned object (m_pAnalytics) and releases it at the end, which sends the end hit.
#pragma once

#include "UsageStatistics.h"

#include <memory>
#include <string>
#include <vector>

// What the application knows at the start of a session.
struct UsageStatisticsStart {
    std::string strProductName;
    std::string strVersion;
    std::string strBuildHash;
    unsigned int uBackBufferWidth = 0;
    unsigned int uBackBufferHeight = 0;
    std::string strLanguage;
    bool bWallpaper = false;
    // Width and height of each monitor, in the monitor table's order.
    std::vector<std::pair<int, int>> monitorSizes;
    // How long the start-up took, from the construction of the application object.
    int iStartupMilliseconds = 0;
};

// Begins the session: nothing (null) when DisableAnalytics is set, when the build
// has no statistics settings (logged once as not configured) or when no client id
// can be kept. Otherwise it sends the start-up timing and the first page view and
// gives the page path the later page views use.
std::shared_ptr<CUsageStatistics>
StartUsageStatisticsSession(const UsageStatisticsStart& start, std::string& page,
                            const UsageStatisticsConfig& config = UsageStatisticsConfig::FromBuild());

// The main loop's hits, by its frame time in seconds: every 300 seconds a
// keep-alive, or a full page view when more than 1800 seconds passed (after a sleep).
void SendPeriodicUsageHit(CUsageStatistics& statistics, const std::string& page, float time, float& lastTime);

// The system's language and country from the locale settings ("de_AT.UTF-8" gives
// "de" and "AT"); empty parts when the locale names none.
void GetSystemLocaleParts(std::string& language, std::string& country);
// The user properties "country" and "os_language" from those parts, each only
// when the locale names it.
void SetSystemLocaleProperties(CUsageStatistics& statistics);
