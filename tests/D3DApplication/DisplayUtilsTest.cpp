#include "DisplayUtils.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TEST(DisplayUtilsTest, PowerOfTwoIsExact)
{
    const std::vector<std::pair<DWORD, bool>> cases = {
        {0, false},
        {1, true},
        {2, true},
        {3, false},
        {4096, true},
        {4097, false},
        {1u << 21, true},
        {(1u << 21) + 1, false},
        {(1u << 31), true},
        {0xFFFFFFFFu, false},
        {(1u << 24) - 1, false},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(expected, IsPowerOfTwo(value)) << value;
}

TEST(DisplayUtilsTest, AllDigits)
{
    EXPECT_TRUE(IsAllDigits("007"));
    EXPECT_FALSE(IsAllDigits(""));
    EXPECT_FALSE(IsAllDigits("12a"));
    EXPECT_FALSE(IsAllDigits("-1"));
}

TEST(DisplayUtilsTest, PixelFormatsAnalyseIntoTheirChannels)
{
    const struct {
        D3DFORMAT format;
        BYTE shift[4], maximum[4], loss[4];
        DWORD bytes;
    } cases[] = {
        {D3DFMT_R5G6B5, {11, 5, 0, 0}, {31, 63, 31, 0}, {3, 2, 3, 8}, 2},
        {D3DFMT_A8R8G8B8, {16, 8, 0, 24}, {255, 255, 255, 255}, {0, 0, 0, 0}, 4},
        {D3DFMT_X8R8G8B8, {16, 8, 0, 0}, {255, 255, 255, 0}, {0, 0, 0, 8}, 4},
        {D3DFMT_A8B8G8R8, {0, 8, 16, 24}, {255, 255, 255, 255}, {0, 0, 0, 0}, 4},
        {D3DFMT_A1R5G5B5, {10, 5, 0, 15}, {31, 31, 31, 1}, {3, 3, 3, 7}, 2},
        {D3DFMT_A4R4G4B4, {8, 4, 0, 12}, {15, 15, 15, 15}, {4, 4, 4, 4}, 2},
        {D3DFMT_R8G8B8, {16, 8, 0, 0}, {255, 255, 255, 0}, {0, 0, 0, 8}, 3},
    };
    for (const auto& c : cases) {
        AnalyzedPixelFormat out;
        ASSERT_EQ(AnalyzePixelFormat(c.format, &out), S_OK) << c.format;
        EXPECT_EQ(out.format, c.format);
        const BYTE shifts[4] = {out.redShift, out.greenShift, out.blueShift, out.alphaShift};
        const BYTE maxima[4] = {out.redMax, out.greenMax, out.blueMax, out.alphaMax};
        const BYTE losses[4] = {out.redLoss, out.greenLoss, out.blueLoss, out.alphaLoss};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(shifts[i], c.shift[i]) << c.format << " channel " << i;
            EXPECT_EQ(maxima[i], c.maximum[i]) << c.format << " channel " << i;
            EXPECT_EQ(losses[i], c.loss[i]) << c.format << " channel " << i;
        }
        EXPECT_EQ(out.bytesPerPixel, c.bytes) << c.format;
    }
    // Formats without packed 8-bit channels are refused and leave nothing behind.
    for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_D24S8, D3DFMT_A16B16G16R16F, D3DFMT_A2R10G10B10, D3DFMT_UNKNOWN}) {
        AnalyzedPixelFormat out;
        out.redMax = 7;
        EXPECT_EQ(AnalyzePixelFormat(format, &out), E_FAIL) << format;
        EXPECT_EQ(out.redMax, 0) << format;
        EXPECT_EQ(out.bytesPerPixel, 0u) << format;
    }
}

} // namespace
