/*
 * Reports the use of the settings dialog through one client that the whole process shares.
 * SendSettingsPageView creates and fills that client; before that, or when it returned early,
 * SendSettingsEvent does nothing.
 */
#include "SettingsAnalytics.h"

#include "SettingsModel.h"
#include "SettingsProduct.h"

#include "UsageStatistics.h"
#include "UsageStatisticsSession.h"
#include "UsageStatisticsSettings.h"
#include "sysinfo.h"

#include <memory>

namespace {
std::shared_ptr<CUsageStatistics>& Client()
{
    static std::shared_ptr<CUsageStatistics> client;
    return client;
}
} // namespace

void SendSettingsPageView(const CAdapterTables& tables)
{
    // Tested before the client id is asked for and the session is counted, so switched-off
    // statistics touch neither.
    if (IsAnalyticsDisabled())
        return;
    const auto [clientId, created] = GetClientGuid();
    if (clientId.empty())
        return;
    std::string appName = SettingsProduct::ProductName;
    for (char& c : appName)
        if (c == ' ')
            c = '_';
    Client() = std::make_shared<CUsageStatistics>(UsageStatisticsConfig::FromBuild(), IncrementSessionCount(), created,
                                                  clientId);
    CUsageStatistics& client = *Client();
    client.SetAppName(appName);
    client.SetAppVersion(SettingsProduct::AnalyticsVersion);
    client.UpdateHeaders();
    // With no monitors an empty rectangle gives the size 0 by 0, as front() must not be called on
    // an empty list.
    const RECT first = tables.m_Monitors.empty() ? RECT{} : tables.m_Monitors.front().Rect;
    client.SetScreenSize(first.right - first.left, first.bottom - first.top);
    const std::string language = ReadLanguage();
    client.SetLanguage(language);
    client.SetUserProperty("language", language);
    client.SetUserProperty("os_version", QmGetSystemVersionText());
    client.SetUserProperty("screen_count", std::to_string(tables.m_Monitors.size()));
    for (size_t i = 0; i < tables.m_Monitors.size(); ++i) {
        const RECT& rect = tables.m_Monitors[i].Rect;
        // The first monitor's name has no number and the next count from 2: screen_size,
        // screen_size2, screen_size3. A rectangle from 1920 to 3840 is reported as 1920 wide.
        client.SetUserProperty(i == 0 ? "screen_size" : "screen_size" + std::to_string(i + 1),
                               std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top));
    }
    SetSystemLocaleProperties(client);
    client.SendPageView(appName + "/Settings");
}

void SendSettingsEvent(const std::string& name)
{
    if (Client())
        Client()->SendEvent(name);
}
