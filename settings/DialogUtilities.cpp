/*
 * Small wrappers that report a failed GUID or version query as empty text.
 */
#include "DialogUtilities.h"

#include "UsageStatisticsSettings.h"
#include "sysinfo.h"

#include <Random.h>

// The + 1 makes high reachable: 3 to 7 gives 3 + rand() % 5.
int RandomInRange(int low, int high) { return low + rand() % (high - low + 1); }

std::string MakeGuidString()
{
    std::string text;
    return MakeGuid(text) ? text : std::string();
}

bool GetWindowsVersion(std::string& version)
{
    version = QmGetSystemVersionText();
    if (version == "Unknown system")
        version.clear();
    return !version.empty();
}
