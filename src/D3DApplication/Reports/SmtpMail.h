// One mail with file attachments, composed as MIME and sent over SMTP through libcurl.
// The transfer always asks for TLS (STARTTLS) with the server's certificate checked: a crash
// report carries the user's log and must never cross the network in plain text.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <utility>
#include <vector>

class CSmtpMail {
public:
    void SetRecipient(const std::string& address);
    void SetSender(const std::string& name, const std::string& address);
    void SetSubject(const std::string& text);
    // Logs in before sending; an empty user sends without logging in.
    void SetLogin(const std::string& user, const std::string& password);
    // Reads the file whole; an unreadable file adds nothing. An empty name takes the
    // file's own name.
    void AddAttachment(const std::string& path, const std::string& name);
    // Appends the attachments' lines; the first read of the upload does it.
    void Compose();
    // host may carry ":port" (port 25 otherwise). trustedCertificates: a PEM file to trust
    // instead of the system's list, empty for the system's. True when the server took the mail.
    bool Send(const std::string& host, const std::string& trustedCertificates = {});

    // libcurl's read callback: the next line, or a piece of it when the buffer is smaller.
    static size_t ReadCallback(char* buffer, size_t size, size_t count, void* mail);

    const std::vector<std::string>& Lines() const { return m_Lines; }

private:
    std::string m_strRecipient;
    std::string m_strSender; // the envelope's sender
    std::string m_strUser;
    std::string m_strPassword;
    std::vector<std::string> m_Lines;
    std::list<std::pair<std::string, std::vector<std::string>>> m_Attachments;
    unsigned m_uNextLine = 0;
    size_t m_uLineOffset = 0; // delivered bytes of the next line
    bool m_bComposed = false;
};
