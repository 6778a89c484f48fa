/*
 * Builds a mail with base64 attachments in memory and hands it to libcurl over SMTP. The setters
 * append header lines to m_Lines at once, while attachments wait in m_Attachments until libcurl
 * first asks for data; then Compose adds them behind the headers and ReadCallback deals out the
 * lines. So the setters and AddAttachment have to come before Send. Send does not rewind the read
 * position, so each mail needs an object of its own.
 */
#include "SmtpMail.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

#include "Utils/Base64.h"
#include "Utils/Log.h"
#include "Utils/NativePath.h"

#include <OutsideFile.h>

namespace {

const char kBoundary[] = "==cd42448edf10bca4640bc7d6365e1961==";
// A multiple of 4, so a full line holds 18 whole base64 groups (54 bytes), and below MIME's limit
// of 76 characters a line.
const size_t kBase64LineLength = 72;

std::string FileNameOf(const std::string& path)
{
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

} // namespace

void CSmtpMail::SetRecipient(const std::string& address)
{
    m_strRecipient = address;
    m_Lines.push_back("To: <" + address + ">\r\n");
}

void CSmtpMail::SetLogin(const std::string& user, const std::string& password)
{
    m_strUser = user;
    m_strPassword = password;
}

void CSmtpMail::SetSender(const std::string& name, const std::string& address)
{
    m_strSender = address;
    m_Lines.push_back("From: " + name + " <" + address + ">\r\n");
}

void CSmtpMail::SetSubject(const std::string& text) { m_Lines.push_back("Subject: " + text + "\r\n"); }

void CSmtpMail::AddAttachment(const std::string& path, const std::string& name)
{
    std::string bytes;
    // A file that cannot be read is left out and the mail goes without it; the caller is not told.
    if (QmOutsideFile::Read(NativePath(path), QmOutsideFile::Kind::Data, &bytes) != QmOutsideFile::Status::Read)
        return;
    const std::string encoded = Base64Encode(bytes.data(), bytes.size());
    std::vector<std::string> lines;
    // 100 bytes encode to 136 characters, which make one line of 72 and one of 64.
    for (size_t at = 0; at < encoded.size(); at += kBase64LineLength)
        lines.push_back(encoded.substr(at, kBase64LineLength) + "\r\n");
    m_Attachments.emplace_back(name.empty() ? FileNameOf(path) : name, std::move(lines));
}

void CSmtpMail::Compose()
{
    // A single attachment needs no boundary: its Content-Type lines continue the mail's own
    // header. From two on, each becomes a part with its own header.
    const bool multipart = m_Attachments.size() >= 2;
    if (multipart) {
        m_Lines.push_back(std::string("Content-Type: multipart/mixed; boundary=\"") + kBoundary + "\"\r\n");
        m_Lines.push_back("\r\n");
    }
    for (const auto& [name, base64] : m_Attachments) {
        if (multipart)
            m_Lines.push_back(std::string("--") + kBoundary + "\r\n");
        m_Lines.push_back("Content-Type: application/x-msdownload; name=\"" + name + "\"\r\n");
        m_Lines.push_back("Content-Transfer-Encoding: base64\r\n");
        // The second line break is the empty line that ends the header; the base64 text has to
        // start after it.
        m_Lines.push_back("Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n");
        m_Lines.insert(m_Lines.end(), base64.begin(), base64.end());
        m_Lines.push_back("\r\n\r\n");
    }
    if (multipart)
        m_Lines.push_back(std::string("--") + kBoundary + "--\r\n");
    // Without attachments the header still needs its closing empty line.
    if (m_Attachments.empty())
        m_Lines.push_back("\r\n");
    m_bComposed = true;
}

size_t CSmtpMail::ReadCallback(char* buffer, size_t size, size_t count, void* mail)
{
    auto* self = static_cast<CSmtpMail*>(mail);
    if (size == 0 || count == 0)
        return 0;
    if (!self->m_bComposed)
        self->Compose();
    if (self->m_uNextLine >= self->m_Lines.size())
        return 0;
    const std::string& line = self->m_Lines[self->m_uNextLine];
    const size_t room = size * count;
    // A line longer than the buffer goes out in pieces: 74 bytes into room for 50 give 50, then 24
    // on the next call. No entry of m_Lines is empty; one would return 0 here, which libcurl takes
    // as the end of the mail.
    const size_t part = std::min(room, line.size() - self->m_uLineOffset);
    std::memcpy(buffer, line.data() + self->m_uLineOffset, part);
    self->m_uLineOffset += part;
    if (self->m_uLineOffset == line.size()) {
        ++self->m_uNextLine;
        self->m_uLineOffset = 0;
    }
    return part;
}

bool CSmtpMail::Send(const std::string& host, const std::string& trustedCertificates)
{
    CURL* transfer = curl_easy_init();
    if (transfer == nullptr)
        return false;
    const std::string url = "smtp://" + host + (host.find(':') == std::string::npos ? ":25" : "");
    // libcurl does not copy this list, so it is freed only after the transfer.
    curl_slist* recipients = curl_slist_append(nullptr, m_strRecipient.c_str());
    curl_easy_setopt(transfer, CURLOPT_URL, url.c_str());
    curl_easy_setopt(transfer, CURLOPT_PROTOCOLS_STR, "smtp");
    // STARTTLS or nothing, with the certificate and the host name checked.
    curl_easy_setopt(transfer, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(transfer, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(transfer, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!trustedCertificates.empty())
        curl_easy_setopt(transfer, CURLOPT_CAINFO, trustedCertificates.c_str());
    // The envelope names the real sender, as the header does.
    curl_easy_setopt(transfer, CURLOPT_MAIL_FROM, (m_strSender.empty() ? m_strRecipient : m_strSender).c_str());
    if (!m_strUser.empty()) {
        curl_easy_setopt(transfer, CURLOPT_USERNAME, m_strUser.c_str());
        curl_easy_setopt(transfer, CURLOPT_PASSWORD, m_strPassword.c_str());
    }
    curl_easy_setopt(transfer, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(transfer, CURLOPT_READFUNCTION, &CSmtpMail::ReadCallback);
    curl_easy_setopt(transfer, CURLOPT_READDATA, this);
    curl_easy_setopt(transfer, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(transfer, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(transfer, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(transfer, CURLOPT_TIMEOUT, 120L);
    // Blocks until the mail is accepted or fails, for about 120 seconds at most; ReadCallback runs
    // inside this call.
    const CURLcode result = curl_easy_perform(transfer);
    if (result != CURLE_OK)
        LogPrintf(&MainLog, "Crash report not sent: %s\n", curl_easy_strerror(result));
    curl_slist_free_all(recipients);
    curl_easy_cleanup(transfer);
    return result == CURLE_OK;
}
