// The HTTP client against an HTTPS server of the test's own on loopback.
#include "LoopbackHttpsServer.h"
#include "PlatformLog.h"
#include "TempFolder.h"
#include "WinInetClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace {

const char kHeaders[] = "User-Agent: Quellmoor test agent\n"
                        "Content-Length: 0\n"
                        "Content-Type: text/plain; charset=utf-8\n"
                        "Origin: https://maker.invalid\n"
                        "sec-fetch-site: cross-site\n"
                        "Connection: close\n";

// Collects the completions, which arrive on the client's worker thread.
class Completions {
public:
    void Attach(CWinInetClient& client)
    {
        client.SetCompletionHandler([this](const CWinInetClient::Completion& completion) {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_List.push_back(completion);
            m_Changed.notify_all();
        });
    }
    std::vector<CWinInetClient::Completion> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> guard(m_Lock);
        m_Changed.wait_for(guard, std::chrono::seconds(30), [&] { return m_List.size() >= count; });
        return m_List;
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<CWinInetClient::Completion> m_List;
};

// Counts the client's "request complete" log lines.
std::mutex g_LogLock;
int g_iCompleteLines = 0;
void CountLogLines(const char* message)
{
    std::lock_guard<std::mutex> guard(g_LogLock);
    if (std::string(message) == "Status: Request complete: \n")
        ++g_iCompleteLines;
}

class WinInetClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LoopbackHttpsServer::MakeSelfSignedCertificate(m_Folder.Path().string(), "trusted",
                                                                   "IP:127.0.0.1,DNS:localhost"));
    }
    std::string Pem(const std::string& name) { return m_Folder / (name + ".pem"); }
    std::string Key(const std::string& name) { return m_Folder / (name + ".key"); }

    TempFolder m_Folder{"wininet"};
};

TEST_F(WinInetClientTest, TrustedServerGetsEachPostWithTheHeaders)
{
    LoopbackHttpsServer server(Pem("trusted"), Key("trusted"));
    ASSERT_TRUE(server.IsListening());
    {
        std::lock_guard<std::mutex> guard(g_LogLock);
        g_iCompleteLines = 0;
    }
    QmSetPlatformLogHook(CountLogLines);
    Completions completions;
    {
        CWinInetClient client(server.HostAndPort(), true, kHeaders, "fallback agent");
        client.SetTrustedCertificates(Pem("trusted"));
        completions.Attach(client);

        EXPECT_FALSE(client.HttpPost("/g/collect?v=2&en=first"));
        EXPECT_EQ(ERROR_IO_PENDING, client.GetLastError());
        ASSERT_EQ(1u, completions.WaitFor(1).size());
        EXPECT_FALSE(client.HttpPost("/g/collect?v=2&en=second%20hit"));
        auto done = completions.WaitFor(2);
        ASSERT_EQ(2u, done.size());
        for (const auto& completion : done) {
            EXPECT_EQ(0, completion.iTransferError) << completion.strPath;
            EXPECT_EQ(204, completion.lHttpStatus) << completion.strPath;
        }
    }
    QmSetPlatformLogHook(nullptr);

    auto requests = server.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("/g/collect?v=2&en=first", requests[0].strTarget);
    EXPECT_EQ("/g/collect?v=2&en=second%20hit", requests[1].strTarget);
    for (auto& request : requests) {
        EXPECT_EQ("POST", request.strMethod);
        EXPECT_EQ("Quellmoor test agent", request.headers["user-agent"]);
        EXPECT_EQ("0", request.headers["content-length"]);
        EXPECT_EQ("text/plain; charset=utf-8", request.headers["content-type"]);
        EXPECT_EQ("https://maker.invalid", request.headers["origin"]);
        EXPECT_EQ("cross-site", request.headers["sec-fetch-site"]);
        EXPECT_EQ("close", request.headers["connection"]);
        EXPECT_EQ("Application", request.headers["referer"]);
        EXPECT_EQ(0u, request.headers.count("cookie"));
    }
    std::lock_guard<std::mutex> guard(g_LogLock);
    EXPECT_EQ(2, g_iCompleteLines);
}

TEST_F(WinInetClientTest, ServerThatFailsTheCertificateChecksGetsNothing)
{
    struct Case {
        const char* name;
        const char* subjectAltName; // of the server's certificate
        bool bTrusted; // whether the client trusts that certificate
    };
    const Case cases[] = {
        {"stranger", "IP:127.0.0.1,DNS:localhost", false}, // a self-signed certificate nobody vouched for
        {"misnamed", "DNS:elsewhere.invalid", true}, // trusted, but made out to another host
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        ASSERT_TRUE(
            LoopbackHttpsServer::MakeSelfSignedCertificate(m_Folder.Path().string(), item.name, item.subjectAltName));
        LoopbackHttpsServer server(Pem(item.name), Key(item.name));
        ASSERT_TRUE(server.IsListening());
        Completions completions;
        {
            CWinInetClient client(server.HostAndPort(), true, kHeaders, "agent");
            client.SetTrustedCertificates(Pem(item.bTrusted ? item.name : "trusted"));
            completions.Attach(client);
            client.HttpPost("/g/collect?v=2&en=secret");
            auto done = completions.WaitFor(1);
            ASSERT_EQ(1u, done.size());
            EXPECT_NE(0, done[0].iTransferError);
        }
        // The client did connect, and left without a word.
        EXPECT_EQ(1, server.WaitForConnections(1, 10000));
        EXPECT_TRUE(server.Requests().empty());
    }
}

TEST_F(WinInetClientTest, UnreachableHostCompletesWithAnErrorAndTheNextPostIsTried)
{
    // A port that was free a moment ago: nothing listens there.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(0, bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length));
    close(probe);

    Completions completions;
    CWinInetClient client("127.0.0.1:" + std::to_string(ntohs(address.sin_port)), true, kHeaders, "agent");
    completions.Attach(client);
    client.HttpPost("/first");
    client.HttpPost("/second");
    auto done = completions.WaitFor(2);
    ASSERT_EQ(2u, done.size());
    EXPECT_NE(0, done[0].iTransferError);
    EXPECT_NE(0, done[1].iTransferError);
}

TEST_F(WinInetClientTest, PostMadeJustBeforeTheClientIsDestroyedStillGoesOut)
{
    LoopbackHttpsServer server(Pem("trusted"), Key("trusted"));
    ASSERT_TRUE(server.IsListening());
    {
        CWinInetClient client(server.HostAndPort(), true, kHeaders, "agent");
        client.SetTrustedCertificates(Pem("trusted"));
        client.HttpPost("/g/collect?en=end");
    }
    auto requests = server.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("/g/collect?en=end", requests[0].strTarget);
}

} // namespace
