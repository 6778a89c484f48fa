// Where the usage statistics go. The build settings QUELLMOOR_STATISTICS_MEASUREMENT_ID,
// QUELLMOOR_STATISTICS_HOST and QUELLMOOR_STATISTICS_ORIGIN (CMake cache variables)
// give the values; they are empty unless the builder sets them, and then nothing is sent.
#pragma once

#include <string>

struct UsageStatisticsConfig {
    // The collection service's identifier of the data stream.
    std::string strMeasurementId;
    // The collection host, optionally with ":port"; always reached over HTTPS.
    std::string strCollectionHost;
    // The maker's web site named in the Origin header, e.g. "https://www.example.com".
    std::string strOriginSite;
    // A PEM file of certificates to trust instead of the system's list; empty: the system's.
    std::string strTrustedCertificates;

    static UsageStatisticsConfig FromBuild();
    bool IsComplete() const
    {
        return !strMeasurementId.empty() && !strCollectionHost.empty() && !strOriginSite.empty();
    }
};
