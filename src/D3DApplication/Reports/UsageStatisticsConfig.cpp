/*
 * Fills a configuration from the build's settings; the trusted certificates stay empty, so the
 * system's list applies.
 */
#include "UsageStatisticsConfig.h"

UsageStatisticsConfig UsageStatisticsConfig::FromBuild()
{
    UsageStatisticsConfig config;
    config.strMeasurementId = QUELLMOOR_STATISTICS_MEASUREMENT_ID;
    config.strCollectionHost = QUELLMOOR_STATISTICS_HOST;
    config.strOriginSite = QUELLMOOR_STATISTICS_ORIGIN;
    return config;
}
