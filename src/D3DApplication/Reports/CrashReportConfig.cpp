/*
 * Copies the mail settings compiled in as macros into a new config; strTrustedCertificates is not
 * set here and stays empty.
 */
#include "CrashReportConfig.h"

CrashReportConfig CrashReportConfig::FromBuild()
{
    CrashReportConfig config;
    config.strRecipient = QUELLMOOR_CRASH_REPORT_RECIPIENT;
    config.strSenderName = QUELLMOOR_CRASH_REPORT_SENDER_NAME;
    config.strSenderDomain = QUELLMOOR_CRASH_REPORT_SENDER_DOMAIN;
    config.strMailHost = QUELLMOOR_CRASH_REPORT_MAIL_HOST;
    config.strMailUser = QUELLMOOR_CRASH_REPORT_MAIL_USER;
    config.strMailPassword = QUELLMOOR_CRASH_REPORT_MAIL_PASSWORD;
    return config;
}
