// Video memory from a DRM tree in sysfs (a fixture folder), and the system's name.
#include <sysinfo.h>

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

void WriteVram(const TempFolder& drm, const std::string& card, const std::string& bytes)
{
    std::filesystem::create_directories(drm.Path() / card / "device");
    std::ofstream(drm / (card + "/device/mem_info_vram_total")) << bytes << "\n";
}

TEST(VideoMemoryTest, LargestCardCountsInSixtyFourBitsAndConnectorsAreNotCards)
{
    TempFolder drm("drm");
    WriteVram(drm, "card0", "4294967296");
    WriteVram(drm, "card1", "8589934592");
    WriteVram(drm, "card1-HDMI-A-1", "99999999999999");
    std::filesystem::create_directories(drm.Path() / "renderD128");
    EXPECT_EQ(8589934592ull, QmGetDrmVideoMemoryBytes(drm.Path().string()));
}

TEST(VideoMemoryTest, UnknownIsZero)
{
    TempFolder drm("drm-empty");
    EXPECT_EQ(0u, QmGetDrmVideoMemoryBytes(drm.Path().string()));
    WriteVram(drm, "card0", "not a number");
    EXPECT_EQ(0u, QmGetDrmVideoMemoryBytes(drm.Path().string()));
    EXPECT_EQ(0u, QmGetDrmVideoMemoryBytes((drm.Path() / "missing").string()));
}

TEST(SystemVersionTest, NamesTheKernelAndMachine)
{
    const std::string text = QmGetSystemVersionText();
    EXPECT_NE(std::string::npos, text.find("(kernel ")) << text;
}

} // namespace
