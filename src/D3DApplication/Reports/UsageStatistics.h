// The usage-statistics client: anonymous usage hits to the collection host's path
// "/g/collect?", each an HTTPS POST with an empty body and its data in the query.
// One object is one session: a start-up timing and page view, keep-alives while
// the program runs, and an "end" hit when the object is destroyed. Nothing waits
// for an answer, and nothing is shown or logged. DisableAnalytics, checked before
// every hit, stops all of them, the end hit too.
#pragma once

#include "UsageStatisticsConfig.h"

#include <windows.h>

#include <map>
#include <memory>
#include <string>

class CWinInetClient;

class CUsageStatistics {
public:
    CUsageStatistics(const UsageStatisticsConfig& config, int sessionCount, bool firstVisit,
                     const std::string& clientId);
    virtual ~CUsageStatistics();
    CUsageStatistics(const CUsageStatistics&) = delete;
    CUsageStatistics& operator=(const CUsageStatistics&) = delete;

    // Sent with every hit; a later value replaces an earlier one.
    void SetUserProperty(const std::string& name, const std::string& value);
    // Rebuilds the request headers from the app name and version.
    void UpdateHeaders();
    void SetAppName(const std::string& name) { m_strAppName = name; }
    void SetAppVersion(const std::string& version) { m_strAppVersion = version; }
    // Appended once to the query of every hit ("&sr=" and "&ul=").
    void SetScreenSize(unsigned int width, unsigned int height);
    void SetLanguage(const std::string& language);

    // "supportSession" is the keep-alive: a page view without page fields.
    void SendEvent(const std::string& name);
    void SendPageView(const std::string& page);
    void SendTiming(int milliseconds);

    // The query value form: letters, digits and "-._~" stay, every other byte is %XX.
    static std::string EscapeQueryValue(const std::string& value);

private:
    void SendRequest(const std::string& eventName, std::map<std::string, std::string> parameters);
    std::string UserAgent() const;

    std::unique_ptr<CWinInetClient> m_pClient;
    std::string m_strOriginSite;
    std::string m_strClientId;
    std::string m_strBaseQuery;
    std::string m_strScreenSize;
    std::string m_strLanguage;
    std::string m_strAppVersion;
    std::string m_strAppName = "undefined";
    std::string m_strLastPageLocation;
    DWORD m_dwLastHitTime;
    int m_iSessionCount;
    int m_iSessionId;
    int m_iHitCounter = 0;
    bool m_bFirstVisit;
    std::map<std::string, std::string> m_UserProperties;
};
