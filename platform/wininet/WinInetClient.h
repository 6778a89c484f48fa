// Fire-and-forget HTTP POSTs to one host. The main loop never waits for the network:
// each request is handed to the client's own worker thread, which drives every
// transfer through libcurl and finishes each one on its own ("Status: Request
// complete: \n" in the log, then the completion handler). HTTPS always checks the
// server's certificate and its host name; a server that fails either gets nothing.
// Nothing is retried: a request that fails is lost.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

class CWinInetClient {
public:
    // How one request ended, for the completion handler.
    struct Completion {
        std::string strPath;
        // 0 when the request reached the server and got an answer; else libcurl's
        // error code (the answer was not read, and maybe nothing was sent).
        int iTransferError = 0;
        long lHttpStatus = 0;
    };
    typedef std::function<void(const Completion&)> CompletionHandler;

    // host: a host name, optionally with ":port"; empty means "localhost".
    // secure: HTTPS on port 443, else HTTP on port 80 (unless the host names a port).
    // headers: extra request lines, each ending in "\n".
    CWinInetClient(const std::string& host, bool secure, const std::string& headers, const std::string& agent);
    // Waits up to the shutdown grace for requests still in flight (the last hit of a
    // session goes out as its owner is destroyed), then drops the rest.
    ~CWinInetClient();
    CWinInetClient(const CWinInetClient&) = delete;
    CWinInetClient& operator=(const CWinInetClient&) = delete;

    // Starts one POST of path (with its query) and an empty body. True only when the
    // request completed at once, which never happens here; false when it is pending
    // (m_dwLastError ERROR_IO_PENDING) or could not be started (another error).
    bool HttpPost(const std::string& path);

    void SetHeaders(const std::string& headers);
    const std::string& GetHeaders() const { return m_strHeaders; }
    // A PEM file of the certificates to trust instead of the system's list: for a
    // private collection server, and for tests against one on loopback.
    void SetTrustedCertificates(const std::string& pemFile);
    // Called on the worker thread once per request, after the log line.
    void SetCompletionHandler(CompletionHandler handler);
    void SetShutdownGrace(DWORD milliseconds) { m_dwShutdownGraceMs = milliseconds; }
    DWORD GetLastError() const { return m_dwLastError; }

    // Time-outs of one request: connecting, and the whole transfer.
    static constexpr long CONNECT_TIMEOUT_MS = 10000;
    static constexpr long TRANSFER_TIMEOUT_MS = 20000;

private:
    struct Request;
    struct Worker;

    DWORD m_dwLastError = ERROR_SUCCESS;
    bool m_bSecure;
    std::string m_strHost;
    std::string m_strHeaders;
    std::string m_strAgent;
    std::string m_strTrustedCertificates;
    DWORD m_dwShutdownGraceMs = 3000;
    CompletionHandler m_Handler;
    // Null until the first request, like the connection it stands for.
    std::unique_ptr<Worker> m_pWorker;
};
