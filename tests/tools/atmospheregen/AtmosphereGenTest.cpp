// The air's texture generator: the same bytes on every run, a fog map that
// tiles without a seam, and a steam atlas of four different puffs that are
// clear at every cell's border.
#include "TempFolder.h"

#include <stb_image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool RunAtmosphereGen(const TempFolder& folder)
{
    const std::string command = std::string("\"") + QUELLMOOR_ATMOSPHEREGEN + "\" \"" + folder.Path().string() + "\"";
    return std::system(command.c_str()) == 0;
}

// RGBA pixels, row by row from the top.
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    const unsigned char* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

Image Load(const std::string& path)
{
    Image image;
    int channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &image.width, &image.height, &channels, 4);
    if (pixels) {
        image.rgba.assign(pixels, pixels + size_t(image.width) * image.height * 4);
        stbi_image_free(pixels);
    }
    return image;
}

TEST(AtmosphereGenTest, TwoRunsWriteTheSameBytes)
{
    TempFolder first("atmospheregen"), second("atmospheregen");
    ASSERT_TRUE(RunAtmosphereGen(first));
    ASSERT_TRUE(RunAtmosphereGen(second));
    for (const char* name : {"fog_map.png", "SteamParticle.tga"}) {
        const std::vector<unsigned char> a = ReadAll(first / name);
        ASSERT_FALSE(a.empty()) << name;
        EXPECT_TRUE(a == ReadAll(second / name)) << name;
    }
}

TEST(AtmosphereGenTest, TheFogMapTilesWithoutASeam)
{
    TempFolder folder("atmospheregen");
    ASSERT_TRUE(RunAtmosphereGen(folder));
    const Image fog = Load(folder / "fog_map.png");
    ASSERT_EQ(fog.width, 256);
    ASSERT_EQ(fog.height, 256);
    // Across the wrap the steps are no larger than inside the picture.
    int largestInside = 0, largestAcross = 0, lowest = 255, highest = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const int v = fog.At(x, y)[0];
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
            const int step = std::abs(v - fog.At((x + 1) % 256, y)[0]);
            int& largest = x == 255 ? largestAcross : largestInside;
            largest = std::max(largest, step);
        }
    EXPECT_LE(largestAcross, largestInside);
    EXPECT_GT(highest - lowest, 100) << "a noise with contrast";
}

TEST(AtmosphereGenTest, TheSteamAtlasHoldsFourPuffsClearAtTheirBorders)
{
    TempFolder folder("atmospheregen");
    ASSERT_TRUE(RunAtmosphereGen(folder));
    const Image atlas = Load(folder / "SteamParticle.tga");
    ASSERT_EQ(atlas.width, 256);
    ASSERT_EQ(atlas.height, 256);
    std::vector<int> centres;
    for (int cell = 0; cell < 4; ++cell) {
        const int x0 = (cell % 2) * 128, y0 = (cell / 2) * 128;
        for (int i = 0; i < 128; ++i) {
            ASSERT_EQ(atlas.At(x0 + i, y0)[3], 0) << cell;
            ASSERT_EQ(atlas.At(x0 + i, y0 + 127)[3], 0) << cell;
            ASSERT_EQ(atlas.At(x0, y0 + i)[3], 0) << cell;
            ASSERT_EQ(atlas.At(x0 + 127, y0 + i)[3], 0) << cell;
        }
        int sum = 0;
        for (int y = 48; y < 80; ++y)
            for (int x = 48; x < 80; ++x)
                sum += atlas.At(x0 + x, y0 + y)[3];
        EXPECT_GT(sum / (32 * 32), 60) << cell;
        centres.push_back(atlas.At(x0 + 50, y0 + 70)[3]);
    }
    EXPECT_FALSE(centres[0] == centres[1] && centres[1] == centres[2] && centres[2] == centres[3])
        << "four different puffs";
}

} // namespace
