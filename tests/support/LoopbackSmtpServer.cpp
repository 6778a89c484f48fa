#include "LoopbackSmtpServer.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// A port nobody listens on now; the server takes it a moment later.
int FreePort()
{
    int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (probe >= 0)
        close(probe);
    return port;
}

bool Accepts(int port)
{
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(client);
    return connected;
}

} // namespace

LoopbackSmtpServer::LoopbackSmtpServer(const std::string& mailFolder, const std::string& certificateFile,
                                       const std::string& keyFile)
    : m_strMailFolder(mailFolder)
{
    m_iPort = FreePort();
    const std::string listen = "127.0.0.1:" + std::to_string(m_iPort);
    std::vector<std::string> arguments = {"/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l", listen};
    if (!certificateFile.empty())
        arguments.insert(arguments.end(), {"--tlscert", certificateFile, "--tlskey", keyFile});
    arguments.insert(arguments.end(), {"-c", "aiosmtpd.handlers.Mailbox", mailFolder});
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (m_iPort == 0 || posix_spawn(&m_Pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        m_Pid = -1;
        return;
    }
    for (int attempt = 0; attempt < 100 && !m_bListening; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_bListening = Accepts(m_iPort);
    }
}

LoopbackSmtpServer::~LoopbackSmtpServer()
{
    if (m_Pid > 0) {
        kill(m_Pid, SIGTERM);
        waitpid(m_Pid, nullptr, 0);
    }
}

std::vector<std::string> LoopbackSmtpServer::Mails() const
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_strMailFolder + "/new", error))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b);
    });
    std::vector<std::string> mails;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        mails.push_back(text.str());
    }
    return mails;
}

std::vector<std::string> LoopbackSmtpServer::WaitForMails(size_t count, int timeoutMs) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::string> mails = Mails();
    while (mails.size() < count && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        mails = Mails();
    }
    return mails;
}
