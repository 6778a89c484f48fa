/*
 * Gathers what the program knows about itself and the system into a CUsageStatistics object and
 * sends its first hits; later hits come from the main loop's time. StartUsageStatisticsSession
 * checks the opt-out, the configuration and the client id before it builds anything, and a null
 * result leaves the caller's page path untouched. The properties are set before the first hit
 * because each hit carries only those known by then.
 */
#include "UsageStatisticsSession.h"

#include "Utils/Log.h"
#include "UsageStatisticsSettings.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

void GetSystemLocaleParts(std::string& language, std::string& country)
{
    language.clear();
    country.clear();
    std::string locale;
    // The first variable that is set and not empty wins, so LC_ALL overrides the other two.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            locale = value;
            break;
        }
    }
    // The encoding and modifier are cut off before the comparison, so "C.UTF-8" is recognised as
    // "C" too, and "sr_RS@latin" leaves "sr_RS".
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale == "C" || locale == "POSIX")
        return;
    size_t separator = locale.find('_');
    language = locale.substr(0, separator);
    if (separator != std::string::npos)
        country = locale.substr(separator + 1);
    auto isLetters = [](const std::string& text) {
        for (char c : text)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                return false;
        return true;
    };
    if (!isLetters(language))
        language.clear();
    // Only a two-letter country passes: "es_419" keeps the language "es" and gives no country.
    if (country.size() != 2 || !isLetters(country))
        country.clear();
}

std::shared_ptr<CUsageStatistics> StartUsageStatisticsSession(const UsageStatisticsStart& start, std::string& page,
                                                              const UsageStatisticsConfig& config)
{
    if (IsAnalyticsDisabled())
        return nullptr;
    if (!config.IsComplete()) {
        // The exchange lets just one caller see false, so the message is logged once per process
        // even if sessions start on several threads.
        static std::atomic<bool> s_bReported{false};
        if (!s_bReported.exchange(true))
            LogPrintf(&MainLog, "Usage statistics are not configured in this build: nothing is sent\n");
        return nullptr;
    }

    std::string productName = start.strProductName;
    for (char& c : productName)
        if (c == ' ')
            c = '_';
    // The id comes before the session count is raised, so a start that cannot keep an id does not
    // count as a session.
    auto [clientId, created] = GetClientGuid();
    if (clientId.empty())
        return nullptr;

    auto statistics = std::make_shared<CUsageStatistics>(config, IncrementSessionCount(), created, clientId);
    statistics->SetAppName(productName);
    statistics->SetUserProperty("app_name", productName);
    statistics->UpdateHeaders();

    // Only the part after the last underscore is used: version "1.2" with build hash "main_ab12"
    // gives "1.2.ab12". A hash without an underscore is taken whole.
    size_t underscore = start.strBuildHash.rfind('_');
    std::string version =
        start.strVersion + "." +
        (underscore == std::string::npos ? start.strBuildHash : start.strBuildHash.substr(underscore + 1));
    statistics->SetAppVersion(version);
    statistics->SetUserProperty("app_version", version);
    statistics->UpdateHeaders();

    statistics->SetScreenSize(start.uBackBufferWidth, start.uBackBufferHeight);
    statistics->SetLanguage(start.strLanguage);
    statistics->SetUserProperty("language", start.strLanguage);
    statistics->SetUserProperty("is_wallpaper", start.bWallpaper ? "True" : "False");
    statistics->SetUserProperty("screen_count", std::to_string(start.monitorSizes.size()));
    for (size_t i = 0; i < start.monitorSizes.size(); ++i) {
        char size[32];
        snprintf(size, sizeof(size), "%ix%i", start.monitorSizes[i].first, start.monitorSizes[i].second);
        // The first monitor has no number and the second is "screen_size2", so the suffix is the
        // index plus one.
        statistics->SetUserProperty(i == 0 ? "screen_size" : "screen_size" + std::to_string(i + 1), size);
    }
    SetSystemLocaleProperties(*statistics);

    page = productName + "/" + (start.bWallpaper ? "Wallpaper" : "Screensaver");
    statistics->SendTiming(start.iStartupMilliseconds);
    statistics->SendPageView(page);
    return statistics;
}

void SetSystemLocaleProperties(CUsageStatistics& statistics)
{
    std::string language, country;
    GetSystemLocaleParts(language, country);
    if (!country.empty())
        statistics.SetUserProperty("country", country);
    if (!language.empty())
        statistics.SetUserProperty("os_language", language);
}

void SendPeriodicUsageHit(CUsageStatistics& statistics, const std::string& page, float time, float& lastTime)
{
    // At exactly 300 seconds nothing is sent yet. The mark then moves to the present time, not on
    // by 300, so a gap of 2000 seconds brings one page view and no burst of missed hits.
    if (time - lastTime <= 300.0f)
        return;
    if (time - lastTime > 1800.0f)
        statistics.SendPageView(page);
    else
        statistics.SendEvent("supportSession");
    lastTime = time;
}
