// Once the user sent a crash report, further crashes that day end quietly.
#include "CrashHandler.h"
#include "TempFolder.h"
#include "Utils/RegistryHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

TEST(CrashHandlerTest, ASentReportIsRecordedAndTheNextCrashThatDayEndsQuietly)
{
    TempFolder registry("crash-registry");
    setenv("QUELLMOOR_REGISTRY_DIR", registry.Path().c_str(), 1);
    SetCrashReportAppName("Quellmoor 3D Screensaver");
    InstallCrashHandling();
    RecordErrorReportTime();
    std::string day;
    ASSERT_EQ(S_OK, DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, "Software\\Tarnwick\\Quellmoor 3D Screensaver",
                                               "LastErrorReportTime", day, true));
    EXPECT_EQ(day, ErrorReportDay());
    char expected[8];
    const std::time_t now = std::time(nullptr);
    std::strftime(expected, sizeof(expected), "%d%m%y", std::localtime(&now));
    EXPECT_EQ(day, expected);
    // Without the record the handler would start this program again with "/SHOWEXCEPTION".
    EXPECT_EXIT(CrashRestartHandler(), ::testing::ExitedWithCode(1), "");
    unsetenv("QUELLMOOR_REGISTRY_DIR");
}

} // namespace
