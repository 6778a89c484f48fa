// Where crash reports go. The build settings QUELLMOOR_CRASH_REPORT_RECIPIENT,
// QUELLMOOR_CRASH_REPORT_SENDER_NAME, QUELLMOOR_CRASH_REPORT_SENDER_DOMAIN,
// QUELLMOOR_CRASH_REPORT_MAIL_HOST, QUELLMOOR_CRASH_REPORT_MAIL_USER and QUELLMOOR_CRASH_REPORT_MAIL_PASSWORD (CMake cache variables) give the values; they are empty
// unless the builder sets them, and then no report is mailed.
#pragma once

#include <string>

struct CrashReportConfig {
    std::string strRecipient; // the maker's support mailbox
    std::string strSenderName; // the display name of the sender
    std::string strSenderDomain; // the mail domain of the generated sender address
    std::string strMailHost; // the mail exchanger, optionally with ":port"
    // The login at the mail exchanger; empty: none.
    std::string strMailUser;
    std::string strMailPassword;
    // A PEM file of certificates to trust instead of the system's list; empty: the system's.
    std::string strTrustedCertificates;

    static CrashReportConfig FromBuild();
    bool IsComplete() const
    {
        return !strRecipient.empty() && !strSenderName.empty() && !strSenderDomain.empty() && !strMailHost.empty();
    }
};
