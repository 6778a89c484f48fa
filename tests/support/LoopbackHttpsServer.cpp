#include "LoopbackHttpsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <chrono>
#include <cstdlib>

bool LoopbackHttpsServer::MakeSelfSignedCertificate(const std::string& folder, const std::string& name,
                                                    const std::string& subjectAltName)
{
    std::string base = folder + "/" + name;
    std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
                          " -subj /CN=" +
                          name + " -addext subjectAltName=" + subjectAltName + " -keyout '" + base + ".key' -out '" +
                          base + ".pem' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

LoopbackHttpsServer::LoopbackHttpsServer(const std::string& certificateFile, const std::string& keyFile)
{
    m_pContext = SSL_CTX_new(TLS_server_method());
    if (m_pContext == nullptr || SSL_CTX_use_certificate_chain_file(m_pContext, certificateFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_pContext, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        return;
    if (pipe(m_aiWake) != 0)
        return;
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 16) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0)
            close(listener);
        return;
    }
    m_iListen = listener;
    m_iPort = ntohs(address.sin_port);
    m_Thread = std::thread([this] { Serve(); });
}

LoopbackHttpsServer::~LoopbackHttpsServer()
{
    if (m_Thread.joinable()) {
        char byte = 0;
        if (write(m_aiWake[1], &byte, 1) == 1)
            m_Thread.join();
        else
            m_Thread.detach();
    }
    for (int fd : {m_iListen, m_aiWake[0], m_aiWake[1]})
        if (fd >= 0)
            close(fd);
    SSL_CTX_free(m_pContext);
}

void LoopbackHttpsServer::Serve()
{
    // A client that hangs up early must not end the test by SIGPIPE.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    for (;;) {
        pollfd fds[2] = {{m_iListen, POLLIN, 0}, {m_aiWake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
            return;
        int connection = accept4(m_iListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        HandleConnection(connection);
        close(connection);
        std::lock_guard<std::mutex> guard(m_Lock);
        ++m_iConnections;
        m_Arrived.notify_all();
    }
}

void LoopbackHttpsServer::HandleConnection(int socket)
{
    timeval timeout = {5, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    SSL* ssl = SSL_new(m_pContext);
    SSL_set_fd(ssl, socket);
    if (SSL_accept(ssl) != 1) {
        ERR_clear_error();
        SSL_free(ssl);
        return;
    }
    std::string text;
    char buffer[4096];
    while (text.find("\r\n\r\n") == std::string::npos) {
        int got = SSL_read(ssl, buffer, sizeof(buffer));
        if (got <= 0)
            break;
        text.append(buffer, got);
    }
    size_t end = text.find("\r\n\r\n");
    if (end != std::string::npos) {
        Request request;
        size_t lineEnd = text.find("\r\n");
        std::string requestLine = text.substr(0, lineEnd);
        size_t space = requestLine.find(' ');
        size_t secondSpace = requestLine.find(' ', space + 1);
        request.strMethod = requestLine.substr(0, space);
        request.strTarget = requestLine.substr(space + 1, secondSpace - space - 1);
        size_t start = lineEnd + 2;
        while (start < end) {
            size_t next = text.find("\r\n", start);
            std::string line = text.substr(start, next - start);
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                size_t valueStart = line.find_first_not_of(' ', colon + 1);
                request.headers[name] = valueStart == std::string::npos ? "" : line.substr(valueStart);
            }
            start = next + 2;
        }
        static const char answer[] = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
        SSL_write(ssl, answer, sizeof(answer) - 1);
        SSL_shutdown(ssl);
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Requests.push_back(std::move(request));
        m_Arrived.notify_all();
    }
    SSL_free(ssl);
}

std::vector<LoopbackHttpsServer::Request> LoopbackHttpsServer::WaitForRequests(size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> guard(m_Lock);
    m_Arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_Requests.size() >= count; });
    return m_Requests;
}

std::vector<LoopbackHttpsServer::Request> LoopbackHttpsServer::Requests()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Requests;
}

int LoopbackHttpsServer::WaitForConnections(int count, int timeoutMs)
{
    std::unique_lock<std::mutex> guard(m_Lock);
    m_Arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_iConnections >= count; });
    return m_iConnections;
}
