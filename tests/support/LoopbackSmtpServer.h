// A mail server on 127.0.0.1 for the crash-report tests: Debian's aiosmtpd, started as its
// own process, that keeps every mail it takes in a maildir. With a certificate it insists
// on STARTTLS before it takes a mail; without one it speaks plain SMTP only.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class LoopbackSmtpServer {
public:
    // certificateFile and keyFile empty: no TLS offered.
    LoopbackSmtpServer(const std::string& mailFolder, const std::string& certificateFile = {},
                       const std::string& keyFile = {});
    ~LoopbackSmtpServer();
    LoopbackSmtpServer(const LoopbackSmtpServer&) = delete;
    LoopbackSmtpServer& operator=(const LoopbackSmtpServer&) = delete;

    bool IsListening() const { return m_bListening; }
    std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(m_iPort); }
    // The mails taken so far, whole (headers and body), in arrival order.
    std::vector<std::string> Mails() const;
    // Waits until count mails arrived or the time is up.
    std::vector<std::string> WaitForMails(size_t count, int timeoutMs) const;

private:
    std::string m_strMailFolder;
    pid_t m_Pid = -1;
    int m_iPort = 0;
    bool m_bListening = false;
};
