// What the crash-report tests send their reports to: a mail server on 127.0.0.1 that
// requires STARTTLS with a self-signed certificate made in the test's folder, and the
// build's mail settings pointed at such a server.
#pragma once

#include "CrashReportConfig.h"
#include "LoopbackHttpsServer.h"
#include "LoopbackSmtpServer.h"
#include "TempFolder.h"

#include <memory>
#include <string>

namespace crashreporttest {

// "<name>.pem" and "<name>.key" in the folder, for 127.0.0.1; false when openssl failed.
inline bool MakeCertificate(const TempFolder& folder, const std::string& name)
{
    return LoopbackHttpsServer::MakeSelfSignedCertificate(folder.Path().string(), name, "IP:127.0.0.1");
}

// A server that takes mail only over TLS with a new certificate `name`, keeping what it
// takes in "<name>-mail"; null when the certificate could not be made.
inline std::unique_ptr<LoopbackSmtpServer> StartTlsMailServer(const TempFolder& folder, const std::string& name)
{
    if (!MakeCertificate(folder, name))
        return nullptr;
    return std::make_unique<LoopbackSmtpServer>(folder / (name + "-mail"), folder / (name + ".pem"),
                                                folder / (name + ".key"));
}

// Reports go to support@example.org from "Crash Reporter" at example.net through host,
// which must show the certificate "server" of the folder.
inline CrashReportConfig MailConfig(const TempFolder& folder, const std::string& host)
{
    CrashReportConfig config;
    config.strRecipient = "support@example.org";
    config.strSenderName = "Crash Reporter";
    config.strSenderDomain = "example.net";
    config.strMailHost = host;
    config.strTrustedCertificates = folder / "server.pem";
    return config;
}

} // namespace crashreporttest
