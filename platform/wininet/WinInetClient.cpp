#include "WinInetClient.h"

#include "PlatformLog.h"

#include <curl/curl.h>
#include <pthread.h>

#include <csignal>

#include <chrono>
#include <list>
#include <mutex>
#include <thread>

// One POST on its way: owned by the worker from the moment it is queued.
struct CWinInetClient::Request {
    CURL* pEasy = nullptr;
    curl_slist* pHeaders = nullptr;
    std::string strUrl;
    std::string strPath;
    CompletionHandler handler;

    ~Request()
    {
        curl_easy_cleanup(pEasy);
        curl_slist_free_all(pHeaders);
    }
};

// The thread that drives every transfer of one client through one multi handle.
struct CWinInetClient::Worker {
    CURLM* pMulti = nullptr;
    std::mutex lock;
    std::list<std::unique_ptr<Request>> queued; // handed over by HttpPost, not yet started
    bool bStop = false;
    std::chrono::steady_clock::time_point stopDeadline;
    std::thread thread;

    void Run();
    static void Finish(Request& request, CURLcode result);
};

namespace {

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

// The header lines as libcurl wants them: one entry a line, no line ends, no empty lines.
curl_slist* ToHeaderList(const std::string& headers)
{
    curl_slist* list = nullptr;
    size_t start = 0;
    while (start < headers.size()) {
        size_t end = headers.find('\n', start);
        if (end == std::string::npos)
            end = headers.size();
        std::string line = headers.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            list = curl_slist_append(list, line.c_str());
        start = end + 1;
    }
    return list;
}

} // namespace

void CWinInetClient::Worker::Finish(Request& request, CURLcode result)
{
    CWinInetClient::Completion completion;
    completion.strPath = request.strPath;
    completion.iTransferError = result;
    if (result == CURLE_OK)
        curl_easy_getinfo(request.pEasy, CURLINFO_RESPONSE_CODE, &completion.lHttpStatus);
    // The request carries no data of its own, so the line ends after the colon.
    QmPlatformLog("Status: Request complete: %s\n", "");
    if (request.handler)
        request.handler(completion);
}

void CWinInetClient::Worker::Run()
{
    // TLS writes to a peer that has gone would raise SIGPIPE and end the whole
    // program; blocked on this thread, they fail with EPIPE and end only the request.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    std::list<std::unique_ptr<Request>> running;
    for (;;) {
        std::list<std::unique_ptr<Request>> starting;
        bool stopping;
        std::chrono::steady_clock::time_point deadline;
        {
            std::lock_guard<std::mutex> guard(lock);
            starting.swap(queued);
            stopping = bStop;
            deadline = stopDeadline;
        }
        for (auto& request : starting) {
            if (curl_multi_add_handle(pMulti, request->pEasy) == CURLM_OK)
                running.push_back(std::move(request));
        }

        int stillRunning = 0;
        curl_multi_perform(pMulti, &stillRunning);
        int messages = 0;
        while (CURLMsg* message = curl_multi_info_read(pMulti, &messages)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            for (auto it = running.begin(); it != running.end(); ++it) {
                if ((*it)->pEasy != message->easy_handle)
                    continue;
                CURLcode result = message->data.result;
                curl_multi_remove_handle(pMulti, (*it)->pEasy);
                Finish(**it, result);
                running.erase(it);
                break;
            }
        }

        if (stopping && (running.empty() || std::chrono::steady_clock::now() >= deadline))
            break;
        curl_multi_poll(pMulti, nullptr, 0, stopping ? 50 : 1000, nullptr);
    }
    // Past the grace: whatever is still on its way is dropped unfinished.
    for (auto& request : running)
        curl_multi_remove_handle(pMulti, request->pEasy);
}

CWinInetClient::CWinInetClient(const std::string& host, bool secure, const std::string& headers,
                               const std::string& agent)
    : m_bSecure(secure)
    , m_strHost(host.empty() ? "localhost" : host)
    , m_strHeaders(headers)
    , m_strAgent(agent)
{
}

CWinInetClient::~CWinInetClient()
{
    if (!m_pWorker)
        return;
    {
        std::lock_guard<std::mutex> guard(m_pWorker->lock);
        m_pWorker->bStop = true;
        m_pWorker->stopDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_dwShutdownGraceMs);
    }
    curl_multi_wakeup(m_pWorker->pMulti);
    m_pWorker->thread.join();
    curl_multi_cleanup(m_pWorker->pMulti);
}

void CWinInetClient::SetHeaders(const std::string& headers) { m_strHeaders = headers; }

void CWinInetClient::SetTrustedCertificates(const std::string& pemFile) { m_strTrustedCertificates = pemFile; }

void CWinInetClient::SetCompletionHandler(CompletionHandler handler) { m_Handler = std::move(handler); }

bool CWinInetClient::HttpPost(const std::string& path)
{
    InitCurlOnce();
    if (!m_pWorker) {
        auto worker = std::make_unique<Worker>();
        worker->pMulti = curl_multi_init();
        if (worker->pMulti == nullptr) {
            m_dwLastError = ERROR_NOT_ENOUGH_MEMORY;
            return false;
        }
        Worker* raw = worker.get();
        worker->thread = std::thread([raw] { raw->Run(); });
        m_pWorker = std::move(worker);
    }

    auto request = std::make_unique<Request>();
    request->pEasy = curl_easy_init();
    if (request->pEasy == nullptr) {
        m_dwLastError = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    request->strPath = path;
    request->strUrl = (m_bSecure ? "https://" : "http://") + m_strHost + path;
    request->pHeaders = ToHeaderList(m_strHeaders);
    request->handler = m_Handler;

    CURL* easy = request->pEasy;
    curl_easy_setopt(easy, CURLOPT_URL, request->strUrl.c_str());
    // Only the scheme asked for, and no redirects: the hit goes to this host or nowhere.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, m_bSecure ? "https" : "http");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->pHeaders);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, m_strAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_REFERER, "Application");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_strTrustedCertificates.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, m_strTrustedCertificates.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, CONNECT_TIMEOUT_MS);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, TRANSFER_TIMEOUT_MS);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, DiscardBody);

    {
        std::lock_guard<std::mutex> guard(m_pWorker->lock);
        m_pWorker->queued.push_back(std::move(request));
    }
    curl_multi_wakeup(m_pWorker->pMulti);
    m_dwLastError = ERROR_IO_PENDING;
    return false;
}
