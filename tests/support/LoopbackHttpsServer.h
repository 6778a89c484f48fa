// An HTTPS server on 127.0.0.1 for the network tests: it answers every request
// with "204 No Content" and keeps what arrived (request line and headers), and
// counts the connections it has finished with, whether a request came or not. Certificates come from
// MakeSelfSignedCertificate, which runs the openssl tool.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

class LoopbackHttpsServer {
public:
    struct Request {
        std::string strMethod;
        std::string strTarget;
        // Header names in lower case.
        std::map<std::string, std::string> headers;
    };

    // A key and a self-signed certificate "<folder>/<name>.key" and ".pem" for the given
    // subjectAltName (e.g. "IP:127.0.0.1"); false when the tool failed.
    static bool MakeSelfSignedCertificate(const std::string& folder, const std::string& name,
                                          const std::string& subjectAltName);

    LoopbackHttpsServer(const std::string& certificateFile, const std::string& keyFile);
    ~LoopbackHttpsServer();
    LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
    LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

    bool IsListening() const { return m_iListen >= 0; }
    int Port() const { return m_iPort; }
    std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(m_iPort); }

    // Waits until at least count requests arrived or the time is up; returns all so far.
    std::vector<Request> WaitForRequests(size_t count, int timeoutMs);
    std::vector<Request> Requests();
    // Waits until count connections were finished with; returns how many were.
    int WaitForConnections(int count, int timeoutMs);

private:
    void Serve();
    void HandleConnection(int socket);

    SSL_CTX* m_pContext = nullptr;
    int m_iListen = -1;
    int m_iPort = 0;
    int m_aiWake[2] = {-1, -1};
    std::thread m_Thread;
    std::mutex m_Lock;
    std::condition_variable m_Arrived;
    std::vector<Request> m_Requests;
    int m_iConnections = 0;
};
