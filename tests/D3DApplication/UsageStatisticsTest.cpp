// The usage-statistics client: its registry values, and its hits as a collection
// server of the test's own on loopback receives them.
#include "LoopbackHttpsServer.h"
#include "Utils/Log.h"
#include "Utils/MultimediaTimer.h"
#include "Utils/RegistryHelpers.h"
#include "TempFolder.h"
#include "UsageStatistics.h"
#include "UsageStatisticsSession.h"
#include "UsageStatisticsSettings.h"
#include "d3dapp.h"

#include <winuser.h>

#include <gtest/gtest.h>

#include <regex>
#include <utility>

namespace {

// The same path is used under both the user's and the machine's root key.
const char kMakerKey[] = "Software\\Tarnwick";
typedef std::vector<std::pair<std::string, std::string>> Fields;

// The query fields of a hit, in the order they were sent.
Fields QueryFields(const std::string& target)
{
    Fields fields;
    // Without a question mark, find gives npos and adding 1 wraps to 0, so the whole target is
    // taken as the query.
    std::string query = target.substr(target.find('?') + 1);
    size_t start = 0;
    // The loop includes start equal to the size so that an empty last field is kept. For "a=1&b"
    // the fields start at 0 and 4, the second gets an empty value, and start becomes 6, past the
    // size of 5. Values stay percent-encoded.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        std::string field = query.substr(start, end - start);
        size_t equals = field.find('=');
        fields.emplace_back(field.substr(0, equals), equals == std::string::npos ? "" : field.substr(equals + 1));
        start = end + 1;
    }
    return fields;
}

// Keeps the order and any duplicates, so comparing the result with a list also catches extra,
// missing or moved fields.
std::vector<std::string> Names(const Fields& fields)
{
    std::vector<std::string> names;
    for (const auto& field : fields)
        names.push_back(field.first);
    return names;
}

std::string Field(const Fields& fields, const std::string& name)
{
    for (const auto& field : fields)
        if (field.first == name)
            return field.second;
    return "<none>";
}

// The marker is set before the read, so a value that does not exist can be told from one that is
// empty.
std::string ReadUserValue(const std::string& name)
{
    std::string value = "<none>";
    DXUtil::ReadRegistryString(HKEY_CURRENT_USER, kMakerKey, name, value, false);
    return value;
}

class UsageStatisticsTest : public ::testing::Test {
protected:
    // Every test gets a fresh registry folder, certificate and server, so session counts, client
    // ids and request numbers start anew. The certificate must be made before the server, which is
    // given its files.
    void SetUp() override
    {
        setenv("QUELLMOOR_REGISTRY_DIR", m_Registry.Path().c_str(), 1);
        // These two variables take precedence over LANG, so they have to go for the Austrian
        // German locale below to take effect.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "de_AT.UTF-8", 1);
        // The client connects to the loopback address by number, so the certificate has to name
        // that IP address.
        ASSERT_TRUE(LoopbackHttpsServer::MakeSelfSignedCertificate(m_Certificates.Path().string(), "collector",
                                                                   "IP:127.0.0.1"));
        m_pServer =
            std::make_unique<LoopbackHttpsServer>(m_Certificates / "collector.pem", m_Certificates / "collector.key");
        ASSERT_TRUE(m_pServer->IsListening());
        m_Config.strMeasurementId = "G-TEST000042";
        m_Config.strCollectionHost = m_pServer->HostAndPort();
        m_Config.strOriginSite = "https://maker.invalid";
        // No public authority vouches for a self-signed certificate, so the client is told to
        // trust this one.
        m_Config.strTrustedCertificates = m_Certificates / "collector.pem";

        // The interface language here is English while the system locale is German, so the tests
        // can tell the two language fields apart.
        m_Start.strProductName = "Quellmoor 3D Screensaver";
        m_Start.strVersion = "1.2";
        m_Start.strBuildHash = "main_abc123";
        m_Start.uBackBufferWidth = 1280;
        m_Start.uBackBufferHeight = 720;
        m_Start.strLanguage = "en";
        m_Start.monitorSizes = {{1920, 1080}, {1280, 1024}};
        m_Start.iStartupMilliseconds = 2500;
    }
    void TearDown() override { unsetenv("QUELLMOOR_REGISTRY_DIR"); }

    // Positions count over the whole test, from the server's first request. It waits until first +
    // count requests have arrived, and a different total is reported as a failure. The result can
    // then be shorter than count, so callers check its size before they index into it.
    std::vector<Fields> HitsFrom(size_t first, size_t count)
    {
        auto requests = m_pServer->WaitForRequests(first + count, 20000);
        EXPECT_EQ(first + count, requests.size());
        std::vector<Fields> hits;
        for (size_t i = first; i < requests.size(); ++i) {
            EXPECT_EQ("POST", requests[i].strMethod);
            EXPECT_EQ(0u, requests[i].strTarget.rfind("/g/collect?", 0)) << requests[i].strTarget;
            hits.push_back(QueryFields(requests[i].strTarget));
        }
        return hits;
    }

    TempFolder m_Registry{"statistics-registry"};
    TempFolder m_Certificates{"statistics-certificates"};
    std::unique_ptr<LoopbackHttpsServer> m_pServer;
    UsageStatisticsConfig m_Config;
    UsageStatisticsStart m_Start;
};

// The count goes on from a stored whole number and starts again at 1 for anything else: no value,
// an empty one, trailing letters, a negative number or one too large for an int. 2147483646 still
// becomes 2147483647, but that value itself leads back to 1 because adding to it would overflow.
TEST_F(UsageStatisticsTest, SessionCountCountsOnFromWhatIsStored)
{
    struct Case {
        const char* stored; // nullptr: no value
        int expected;
    };
    const Case cases[] = {{nullptr, 1},      {"41", 42},        {"12a", 1},
                          {"", 1},           {"-5", 1},         {"2147483646", 2147483647},
                          {"2147483647", 1}, {"99999999999", 1}};
    for (const Case& item : cases) {
        SCOPED_TRACE(item.stored ? item.stored : "(none)");
        HKEY key;
        // Creates the key if it is not there yet, which is so in the first round with its fresh
        // registry folder.
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(HKEY_CURRENT_USER, kMakerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        // Removes the count the previous round stored, or the case without a value would find it.
        // The result is ignored because there may be nothing to delete.
        RegDeleteValueA(key, "SessionCount");
        RegCloseKey(key);
        if (item.stored != nullptr) {
            ASSERT_TRUE(SUCCEEDED(
                DXUtil::WriteRegistryString(HKEY_CURRENT_USER, kMakerKey, "SessionCount", item.stored, false)));
        }
        EXPECT_EQ(item.expected, IncrementSessionCount());
        // The new count must also be written back as decimal text, since the next session counts
        // on from there.
        EXPECT_EQ(std::to_string(item.expected), ReadUserValue("SessionCount"));
    }
}

// The first call makes the id, stores it and says so; the second must find the stored one. A
// start-up relies on that flag to tell a new client from a returning one.
TEST_F(UsageStatisticsTest, ClientIdIsMadeOnceAndKeptInTheUsersStore)
{
    auto [id, created] = GetClientGuid();
    EXPECT_TRUE(created);
    // Upper-case hexadecimal groups of 8, 4, 4, 4 and 12 digits, without braces around them.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))) << id;
    EXPECT_EQ(id, ReadUserValue("ClientGuid"));
    auto [again, createdAgain] = GetClientGuid();
    EXPECT_EQ(id, again);
    EXPECT_FALSE(createdAgain);
}

// The mere presence of the value counts: "0" and an empty string disable the statistics just as
// "1" would, and either root key is enough.
TEST_F(UsageStatisticsTest, DisableAnalyticsCountsInEitherStoreWhateverItHolds)
{
    EXPECT_FALSE(IsAnalyticsDisabled());
    const std::pair<HKEY, const char*> cases[] = {{HKEY_LOCAL_MACHINE, "0"}, {HKEY_CURRENT_USER, ""}};
    for (const auto& [root, value] : cases) {
        ASSERT_TRUE(SUCCEEDED(DXUtil::WriteRegistryString(root, kMakerKey, "DisableAnalytics", value, false)));
        EXPECT_TRUE(IsAnalyticsDisabled());
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(root, kMakerKey, 0, KEY_ALL_ACCESS, &key));
        // Takes the value away again so that the next round tests the other root key alone, and so
        // that the check below can see the statistics come back on.
        RegDeleteValueA(key, "DisableAnalytics");
        RegCloseKey(key);
        EXPECT_FALSE(IsAnalyticsDisabled());
    }
}

// Letters, digits and the four marks - . _ ~ stay as they are. Everything else is encoded byte by
// byte, so a two-byte UTF-8 character becomes two escapes, and a space becomes %20 and not a plus
// sign.
TEST(UsageStatisticsEscapeTest, QueryValuesArePercentEncoded)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a b/c", "a%20b%2Fc"},
        {"Az09-._~", "Az09-._~"},
        {"x=1&y+z", "x%3D1%26y%2Bz"},
        {"\xC3\xA4", "%C3%A4"},
        {"", ""},
    };
    for (const auto& [value, escaped] : cases)
        EXPECT_EQ(escaped, CUsageStatistics::EscapeQueryValue(value)) << value;
}

TEST_F(UsageStatisticsTest, SessionSendsStartKeepAlivePageViewAndEndHits)
{
    std::string page;
    // Stands for the time of the last hit, in seconds. The periodic calls below measure from it
    // and move it forward when they send.
    float lastTime = 10.0f;
    {
        // The session lives in its own block because its end hit is sent when the object is
        // released. The page name is filled in by this call and must be passed on to the periodic
        // hits.
        auto statistics = StartUsageStatisticsSession(m_Start, page, m_Config);
        ASSERT_NE(nullptr, statistics);
        EXPECT_EQ("Quellmoor_3D_Screensaver/Screensaver", page);
        auto start = HitsFrom(0, 3);
        ASSERT_EQ(3u, start.size());

        // The start-up timing: a new client's first hit of its first session.
        const std::vector<std::string> timingOrder = {"v",
                                                      "tid",
                                                      "cid",
                                                      "seg",
                                                      "sr",
                                                      "ul",
                                                      "_et",
                                                      "_fv",
                                                      "_p",
                                                      "_s",
                                                      "_ss",
                                                      "en",
                                                      "epn.value",
                                                      "sct",
                                                      "sid",
                                                      "up.app_name",
                                                      "up.app_version",
                                                      "up.country",
                                                      "up.is_wallpaper",
                                                      "up.language",
                                                      "up.os_language",
                                                      "up.screen_size",
                                                      "up.screen_size2",
                                                      "upn.screen_count"};
        // Compares the complete list, so an additional field fails here as well as a missing one.
        EXPECT_EQ(timingOrder, Names(start[0]));
        EXPECT_EQ("2", Field(start[0], "v"));
        EXPECT_EQ("G-TEST000042", Field(start[0], "tid"));
        // The id sent must be the one just stored in the registry, or the next run would count as
        // another client.
        EXPECT_EQ(ReadUserValue("ClientGuid"), Field(start[0], "cid"));
        EXPECT_EQ("1280x720", Field(start[0], "sr"));
        EXPECT_EQ("en", Field(start[0], "ul"));
        EXPECT_EQ("1", Field(start[0], "_fv"));
        EXPECT_EQ("1", Field(start[0], "_ss"));
        // Numbers the hits of a session from 1. The checks below follow it through 2 for the page
        // view and 4 for the keep-alive up to 7 for the end.
        EXPECT_EQ("1", Field(start[0], "_s"));
        EXPECT_EQ("1", Field(start[0], "sct"));
        EXPECT_EQ("timing", Field(start[0], "en"));
        EXPECT_EQ("2500", Field(start[0], "epn.value"));
        EXPECT_EQ("Quellmoor_3D_Screensaver", Field(start[0], "up.app_name"));
        // Of the hash "main_abc123" the part after the underscore is appended to version "1.2"
        // with a dot.
        EXPECT_EQ("1.2.abc123", Field(start[0], "up.app_version"));
        // Country and system language are the two halves of the locale "de_AT.UTF-8" set in SetUp.
        EXPECT_EQ("AT", Field(start[0], "up.country"));
        EXPECT_EQ("de", Field(start[0], "up.os_language"));
        EXPECT_EQ("False", Field(start[0], "up.is_wallpaper"));
        EXPECT_EQ("1920x1080", Field(start[0], "up.screen_size"));
        EXPECT_EQ("1280x1024", Field(start[0], "up.screen_size2"));
        EXPECT_EQ("2", Field(start[0], "upn.screen_count"));
        // Kept to check that a later event of the same run carries the same session id.
        std::string sessionId = Field(start[0], "sid");

        // The page view carries the page and nothing of the event's own.
        EXPECT_EQ("page_view", Field(start[1], "en"));
        // The page name is percent-encoded as a query value, so its slash arrives as %2F while the
        // underscores stay.
        EXPECT_EQ("Quellmoor_3D_Screensaver%2FScreensaver", Field(start[1], "dl"));
        EXPECT_EQ("Quellmoor_3D_Screensaver%2FScreensaver", Field(start[1], "dt"));
        EXPECT_EQ("<none>", Field(start[1], "_et"));
        EXPECT_EQ("<none>", Field(start[1], "sid"));
        EXPECT_EQ("<none>", Field(start[1], "_fv"));
        EXPECT_EQ("<none>", Field(start[1], "_ss"));
        EXPECT_EQ("2", Field(start[1], "_s"));
        EXPECT_EQ("ScreenView", Field(start[2], "en"));
        EXPECT_EQ("Quellmoor_3D_Screensaver%2FScreensaver", Field(start[2], "ep.page_location"));
        EXPECT_EQ("Quellmoor_3D_Screensaver%2FScreensaver", Field(start[2], "ep.page_title"));
        EXPECT_EQ(sessionId, Field(start[2], "sid"));
        EXPECT_NE("<none>", Field(start[2], "_et"));

        // Within five minutes nothing; then a keep-alive; after half an hour a full page view.
        SendPeriodicUsageHit(*statistics, page, 300.0f, lastTime);
        // Measured from 10, the call at 300 is 290 seconds on and sends nothing, while this one is
        // 300.5 seconds on and passes the five minutes. If the first call had sent something, the
        // request count below would be too high.
        SendPeriodicUsageHit(*statistics, page, 310.5f, lastTime);
        // The time is updated by the call itself, so the caller has to keep passing the same
        // variable.
        EXPECT_EQ(310.5f, lastTime);
        auto keepAlive = HitsFrom(3, 1);
        ASSERT_EQ(1u, keepAlive.size());
        EXPECT_EQ("page_view", Field(keepAlive[0], "en"));
        EXPECT_EQ("Quellmoor_3D_Screensaver%2FScreensaver", Field(keepAlive[0], "dl"));
        EXPECT_EQ("4", Field(keepAlive[0], "_s"));
        // 2200 less 310.5 is 1889.5 seconds, more than the 1800 of half an hour, so two hits are
        // due in place of the single keep-alive.
        SendPeriodicUsageHit(*statistics, page, 2200.0f, lastTime);
        auto pageView = HitsFrom(4, 2);
        ASSERT_EQ(2u, pageView.size());
        EXPECT_EQ("page_view", Field(pageView[0], "en"));
        EXPECT_EQ("ScreenView", Field(pageView[1], "en"));
    }
    // Three start hits, one keep-alive and two for the page view came before, so the end hit has
    // position 6 and hit number 7.
    auto end = HitsFrom(6, 1);
    ASSERT_EQ(1u, end.size());
    EXPECT_EQ("end", Field(end[0], "en"));
    EXPECT_EQ("7", Field(end[0], "_s"));

    auto requests = m_pServer->Requests();
    ASSERT_FALSE(requests.empty());
    auto& headers = requests[0].headers;
    EXPECT_EQ("Quellmoor_3D_Screensaver/1.2.abc123", headers["user-agent"]);
    EXPECT_EQ("https://maker.invalid", headers["origin"]);
    // All data travels in the query string, so the POST has an empty body.
    EXPECT_EQ("0", headers["content-length"]);
    EXPECT_EQ("text/plain; charset=utf-8", headers["content-type"]);
    EXPECT_EQ("cross-site", headers["sec-fetch-site"]);
    EXPECT_EQ("no-cors", headers["sec-fetch-mode"]);
    EXPECT_EQ("empty", headers["sec-fetch-dest"]);
    // No connection is kept open for a later hit, which is why another test can count connections
    // as well as requests.
    EXPECT_EQ("close", headers["connection"]);

    // The next run of the same client: no first visit, one more session.
    {
        auto statistics = StartUsageStatisticsSession(m_Start, page, m_Config);
        ASSERT_NE(nullptr, statistics);
        // Starts at 7 because the server is still the one from the first run. The client id and
        // session count come from the registry, so the first-visit field is gone and the session
        // count is 2.
        auto next = HitsFrom(7, 3);
        ASSERT_EQ(3u, next.size());
        EXPECT_EQ("<none>", Field(next[0], "_fv"));
        EXPECT_EQ("1", Field(next[0], "_ss"));
        EXPECT_EQ("2", Field(next[0], "sct"));
    }
}

TEST_F(UsageStatisticsTest, AppVersionTakesTheBuildHashAfterItsLastUnderscore)
{
    // The part after the last underscore is taken: "a_b_c9" gives "c9". Without an underscore the
    // whole hash is used, and an empty one leaves the version ending in a dot.
    const std::pair<std::string, std::string> cases[] = {{"a_b_c9", "1.2.c9"}, {"abc123", "1.2.abc123"}, {"", "1.2."}};
    size_t sent = 0;
    for (const auto& [hash, version] : cases) {
        m_Start.strBuildHash = hash;
        std::string page;
        {
            auto statistics = StartUsageStatisticsSession(m_Start, page, m_Config);
            ASSERT_NE(nullptr, statistics);
        }
        // The session was released straight after its start, so each round adds four hits: three
        // for the start and one for the end. The running total keeps the positions right for the
        // one server.
        auto hits = HitsFrom(sent, 4);
        sent += 4;
        ASSERT_FALSE(hits.empty());
        EXPECT_EQ(CUsageStatistics::EscapeQueryValue(version), Field(hits[0], "up.app_version")) << hash;
    }
}

// The setting is looked at again for later hits, not just at the start, so a user can turn the
// statistics off while the program runs.
TEST_F(UsageStatisticsTest, DisableAnalyticsStopsEveryHitIncludingTheEnd)
{
    std::string page;
    float lastTime = 0.0f;
    {
        auto statistics = StartUsageStatisticsSession(m_Start, page, m_Config);
        ASSERT_NE(nullptr, statistics);
        ASSERT_EQ(3u, HitsFrom(0, 3).size());
        ASSERT_TRUE(
            SUCCEEDED(DXUtil::WriteRegistryString(HKEY_LOCAL_MACHINE, kMakerKey, "DisableAnalytics", "1", false)));
        // 400 seconds after the last hit a keep-alive would be due, so it is the setting that
        // holds it back. The event after it and the end hit on leaving the block must stay away
        // too.
        SendPeriodicUsageHit(*statistics, page, 400.0f, lastTime);
        statistics->SendEvent("custom");
    }
    // Set before the start, nothing begins at all.
    EXPECT_EQ(nullptr, StartUsageStatisticsSession(m_Start, page, m_Config));
    // Connections are counted besides requests, so a client that connected without sending
    // anything would also be noticed.
    EXPECT_EQ(3, m_pServer->WaitForConnections(3, 20000));
    EXPECT_EQ(3u, m_pServer->Requests().size());
}

TEST_F(UsageStatisticsTest, BuildWithoutSettingsSendsNothingAndSaysSoOnce)
{
    const char* kMessage = "Usage statistics are not configured";
    // Counts over the whole log, moving on by one character after each match to find the next.
    auto countMessages = [&] {
        std::string text = MainLog.GetText();
        int count = 0;
        for (size_t at = text.find(kMessage); at != std::string::npos; at = text.find(kMessage, at + 1))
            ++count;
        return count;
    };
    std::string page;
    // Each attempt lacks something else: first the host, then the measurement id, then everything.
    // Any one gap has to be enough to prevent a session.
    UsageStatisticsConfig unset = m_Config;
    unset.strCollectionHost.clear();
    EXPECT_EQ(nullptr, StartUsageStatisticsSession(m_Start, page, unset));
    unset = m_Config;
    unset.strMeasurementId.clear();
    EXPECT_EQ(nullptr, StartUsageStatisticsSession(m_Start, page, unset));
    EXPECT_EQ(nullptr, StartUsageStatisticsSession(m_Start, page, UsageStatisticsConfig()));
    // Three attempts, one message: the notice must not be repeated at each start.
    EXPECT_EQ(1, countMessages());
    // The settings are checked before a client id is made, so an unconfigured build leaves no id
    // in the user's registry.
    EXPECT_EQ("<none>", ReadUserValue("ClientGuid"));
    EXPECT_EQ(0, m_pServer->WaitForConnections(1, 200));
}

} // namespace

// The framework's share: the session begun from what the application knows, and the
// main loop's periodic hits by the frame timer.
class StatisticsApplication : public CD3DApplication {
public:
    StatisticsApplication()
        : CD3DApplication("")
    {
    }
    // Product name, version and build hash reach the hits through these overrides; "3.1" and
    // "main_f00d" come out as version "3.1.f00d".
    const char* GetProductName() override { return "Quellmoor 3D Screensaver"; }
    const char* GetVersion() override { return "3.1"; }
    const char* GetBuildHash() override { return "main_f00d"; }
    // One pass of the main loop: the quit taken at the next pass ends Run.
    void OnIdle() override { PostQuitMessage(0); }
};

TEST_F(UsageStatisticsTest, FrameworkStartsTheSessionAndItsLoopSendsThePeriodicHits)
{
    {
        StatisticsApplication app;
        app.m_StatisticsConfig = m_Config;
        app.m_PresentParams.BackBufferWidth = 1600;
        app.m_PresentParams.BackBufferHeight = 900;
        app.m_dwNumMonitors = 2;
        app.m_Monitors[0].rcScreen = {0, 0, 1600, 900};
        // The size sent is right minus left and bottom minus top: 2624 - 1600 is 1024 and 868 -
        // 100 is 768. The offset position shows that the corner coordinates are not taken for the
        // size.
        app.m_Monitors[1].rcScreen = {1600, 100, 2624, 868};
        app.m_pFrameTimer->SetTime(1.25f);
        app.StartAnalyticsSession();
        ASSERT_NE(nullptr, app.m_pAnalytics);
        EXPECT_EQ("Quellmoor_3D_Screensaver/Screensaver", app.m_strAnalyticsPage);
        auto start = HitsFrom(0, 3);
        ASSERT_EQ(3u, start.size());
        EXPECT_EQ("timing", Field(start[0], "en"));
        // 1.25 seconds make 1250 milliseconds. The timer goes on running after it is set, hence
        // the tolerance of 50.
        EXPECT_NEAR(1250, std::stoi(Field(start[0], "epn.value")), 50) << "the start-up took the frame timer's time";
        EXPECT_EQ("1600x900", Field(start[0], "sr"));
        EXPECT_EQ("1600x900", Field(start[0], "up.screen_size"));
        EXPECT_EQ("1024x768", Field(start[0], "up.screen_size2"));
        EXPECT_EQ("2", Field(start[0], "upn.screen_count"));
        EXPECT_EQ("3.1.f00d", Field(start[0], "up.app_version"));
        EXPECT_EQ("page_view", Field(start[1], "en"));
        EXPECT_EQ("ScreenView", Field(start[2], "en"));
        // Taken once the first hits are on their way.
        EXPECT_GE(app.m_fLastAnalyticsTime, 1.25f);
        // The real time spent on the first hits adds to the 1.25 seconds set above, so the check
        // allows a range.
        EXPECT_LT(app.m_fLastAnalyticsTime, 6.0f);

        // The loop, by the frame timer: nothing within five minutes, then a keep-alive,
        // then after more than half an hour without a hit a full page view.
        struct Pass {
            float time;
            std::vector<std::string> events;
        };
        // With the last hit at about 1.25, the pass at 200 is too early and the one at 305 is
        // about 304 seconds on, past 300. From there 500 is 195 seconds on and sends nothing, and
        // 2200 is 1895 seconds on, past 1800, so both page view hits come.
        const Pass passes[] = {
            {200.0f, {}}, {305.0f, {"page_view"}}, {500.0f, {}}, {2200.0f, {"page_view", "ScreenView"}}};
        size_t sent = 3;
        for (const Pass& pass : passes) {
            SCOPED_TRACE(pass.time);
            app.m_pFrameTimer->SetTime(pass.time);
            // Run can be called once per pass because OnIdle posts a quit with code 0, which ends
            // the loop and becomes the result.
            EXPECT_EQ(0, app.Run());
            if (pass.events.empty()) {
                // Waits for one hit more than expected, which gives an unwanted one time to
                // arrive. The total must still be the old one when the wait is over.
                EXPECT_EQ(sent, m_pServer->WaitForRequests(sent + 1, 300).size());
                continue;
            }
            auto hits = HitsFrom(sent, pass.events.size());
            sent += pass.events.size();
            ASSERT_EQ(pass.events.size(), hits.size());
            for (size_t i = 0; i < hits.size(); ++i)
                EXPECT_EQ(pass.events[i], Field(hits[i], "en"));
            // The loop must record the time of the hit it sent, because the next pass is measured
            // from it. The tolerance covers the time the timer ran on.
            EXPECT_NEAR(pass.time, app.m_fLastAnalyticsTime, 1.0f);
        }
    }
    // The block has released the application and with it the session. Three start hits, one
    // keep-alive and two page view hits came before, so the end is at position 6.
    auto end = HitsFrom(6, 1);
    ASSERT_EQ(1u, end.size());
    EXPECT_EQ("end", Field(end[0], "en")) << "releasing the application ends the session";
}

TEST_F(UsageStatisticsTest, FrameworkWithoutStatisticsSendsNothing)
{
    StatisticsApplication app;
    // An empty configuration means that no session is made, so the pointer stays null and the main
    // loop has to run without one.
    app.m_StatisticsConfig = UsageStatisticsConfig();
    app.StartAnalyticsSession();
    EXPECT_EQ(nullptr, app.m_pAnalytics);
    // Far beyond both the five minutes and the half hour, so a periodic hit would be due if there
    // were a session.
    app.m_pFrameTimer->SetTime(4000.0f);
    EXPECT_EQ(0, app.Run());
    EXPECT_TRUE(m_pServer->WaitForRequests(1, 300).empty());
}
