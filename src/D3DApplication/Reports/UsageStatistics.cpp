/*
 * Turns usage events into query strings and posts them. The setters put the lasting parts into
 * m_strBaseQuery and m_UserProperties, and the Send methods all end in SendRequest, which adds the
 * counters and times, sorts the fields and escapes their values. The hit counter, the time of the
 * last hit and the last page live on between calls, so the order of hits shapes what each one
 * carries.
 */
#include "UsageStatistics.h"

#include "DigitText.h"
#include "UsageStatisticsSettings.h"
#include "WinInetClient.h"

#include <cstdio>

CUsageStatistics::CUsageStatistics(const UsageStatisticsConfig& config, int sessionCount, bool firstVisit,
                                   const std::string& clientId)
    : m_strOriginSite(config.strOriginSite)
    , m_strClientId(clientId)
    , m_strBaseQuery("v=2&tid=" + config.strMeasurementId + "&cid=" + clientId + "&seg=1")
    , m_dwLastHitTime(timeGetTime())
    , m_iSessionCount(sessionCount)
    , m_iSessionId(rand() % 1000000001)
    , m_bFirstVisit(firstVisit)
{
    // These headers stand until UpdateHeaders, which the start-up calls before the first hit.
    m_pClient = std::make_unique<CWinInetClient>(config.strCollectionHost, true,
                                                 "Accept-Encoding:gzip, deflate\nContent-Type: text/plain; "
                                                 "charset=UTF-8",
                                                 UserAgent());
    if (!config.strTrustedCertificates.empty())
        m_pClient->SetTrustedCertificates(config.strTrustedCertificates);
}

// The destructor's body runs before the members are destroyed, so the client, the base query and
// the properties are still there for this last hit.
CUsageStatistics::~CUsageStatistics() { SendEvent("end"); }

std::string CUsageStatistics::UserAgent() const
{
    // There is no system-wide browser identity to borrow here: the program names itself.
    return m_strAppName + "/" + m_strAppVersion;
}

void CUsageStatistics::SetUserProperty(const std::string& name, const std::string& value)
{
    m_UserProperties[name] = value;
}

// The headers are a copy of the name and version as they stand now: after SetAppName or
// SetAppVersion this has to run again before the change shows in a request.
void CUsageStatistics::UpdateHeaders()
{
    m_pClient->SetHeaders("User-Agent: " + UserAgent() +
                          "\n"
                          "Content-Length: 0\n"
                          "Content-Type: text/plain; charset=utf-8\n"
                          "Origin: " +
                          m_strOriginSite +
                          "\n"
                          "sec-fetch-site: cross-site\n"
                          "sec-fetch-mode: no-cors\n"
                          "sec-fetch-dest: empty\n"
                          "Connection: close\n");
}

// Each call appends another "&sr=" to the base query instead of replacing the old one, so call it
// once per object and before the first hit that should carry it.
void CUsageStatistics::SetScreenSize(unsigned int width, unsigned int height)
{
    char text[32];
    snprintf(text, sizeof(text), "%ux%u", width, height);
    m_strScreenSize = text;
    m_strBaseQuery += "&sr=" + m_strScreenSize;
}

void CUsageStatistics::SetLanguage(const std::string& language)
{
    m_strLanguage = language;
    m_strBaseQuery += "&ul=" + language;
}

void CUsageStatistics::SendEvent(const std::string& name)
{
    SendRequest(name == "supportSession" ? "page_view" : name, {});
}

void CUsageStatistics::SendPageView(const std::string& page)
{
    std::map<std::string, std::string> parameters = {{"page_location", page}, {"page_title", page}};
    SendRequest("page_view", parameters);
    // The first request remembers the page for "dl" and "dt". This second one is not a
    // "page_view", so it also carries the page as "ep.page_location" and "ep.page_title".
    SendRequest("ScreenView", parameters);
}

void CUsageStatistics::SendTiming(int milliseconds)
{
    SendRequest("timing", {{"value", std::to_string(milliseconds)}});
}

std::string CUsageStatistics::EscapeQueryValue(const std::string& value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string escaped;
    // The bytes must be unsigned: a negative char would give a negative index into the hex table.
    // A space (0x20) becomes "%20", and a two-byte UTF-8 letter such as C3 A4 becomes "%C3%A4".
    for (unsigned char c : value) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 0x0F];
        }
    }
    return escaped;
}

void CUsageStatistics::SendRequest(const std::string& eventName, std::map<std::string, std::string> parameters)
{
    // The user may turn the statistics off while the program runs.
    if (IsAnalyticsDisabled())
        return;

    std::string query = m_strBaseQuery;
    DWORD now = timeGetTime();
    parameters["session_id"] = std::to_string(m_iSessionId);
    // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFF00 to
    // 0x00000100 gives 512.
    parameters["engagement_time_msec"] = std::to_string(now - m_dwLastHitTime);
    m_dwLastHitTime = now;

    // Sent sorted by name, byte by byte.
    std::map<std::string, std::string> fields;
    // The flag is cleared only after the opt-out check above, so a hit held back by
    // DisableAnalytics does not use up the first-visit mark.
    if (m_bFirstVisit) {
        fields["_fv"] = "1";
        m_bFirstVisit = false;
    }
    // The counter rises before it is written, so the first hit that gets this far carries "_ss"
    // and "_s=1", the next one "_s=2" and no "_ss".
    if (++m_iHitCounter == 1)
        fields["_ss"] = "1";
    fields["sct"] = std::to_string(m_iSessionCount);
    fields["_s"] = std::to_string(m_iHitCounter);
    fields["_p"] = std::to_string(rand() % 2147483648LL);
    fields["en"] = eventName;

    // A page view gives only its location, kept for this and later hits; one without a location,
    // such as the keep-alive, repeats the last page.
    if (eventName == "page_view") {
        auto location = parameters.find("page_location");
        if (location != parameters.end())
            m_strLastPageLocation = location->second;
    } else {
        // Other events carry their parameters: the two timing names get short keys, the rest a
        // prefix by content. SendTiming(1500) yields "epn.value=1500", while a page path goes
        // under "ep.".
        for (const auto& [name, value] : parameters) {
            if (name == "engagement_time_msec")
                fields["_et"] = value;
            else if (name == "session_id")
                fields["sid"] = value;
            else
                fields[(IsAllDigits(value) ? "epn." : "ep.") + name] = value;
        }
    }
    if (!m_strLastPageLocation.empty()) {
        fields["dl"] = m_strLastPageLocation;
        fields["dt"] = m_strLastPageLocation;
    }
    for (const auto& [name, value] : m_UserProperties)
        fields[(IsAllDigits(value) ? "upn." : "up.") + name] = value;

    for (const auto& [name, value] : fields)
        query += "&" + name + "=" + EscapeQueryValue(value);
    m_pClient->HttpPost("/g/collect?" + query);
}
