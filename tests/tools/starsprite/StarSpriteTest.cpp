// The star sprite's profile and its file: a full core, a smooth fall to nothing at the
// edge, and an uncompressed DDS with the whole mip chain that the texture loader reads.
#include "StarSprite.h"

#include <d3dx9tex.h>
#include <gtest/gtest.h>

namespace {
TEST(StarSprite, FullCoreFallingSmoothlyToNothingAtTheEdge)
{
    EXPECT_FLOAT_EQ(StarSprite::Alpha(0), 1);
    EXPECT_FLOAT_EQ(StarSprite::Alpha(0.25f), 1);
    EXPECT_FLOAT_EQ(StarSprite::Alpha(1), 0);
    EXPECT_FLOAT_EQ(StarSprite::Alpha(1.5f), 0);
    float last = 1;
    for (float r = 0.25f; r <= 1; r += 0.05f) {
        EXPECT_LE(StarSprite::Alpha(r), last) << r;
        last = StarSprite::Alpha(r);
    }
}

TEST(StarSprite, TheFileIsAnA8R8G8B8TextureWithItsMipChain)
{
    const std::vector<uint8_t> dds = StarSprite::Dds(64);
    // Header, then 64x64 down to 1x1 at four bytes a pixel.
    EXPECT_EQ(dds.size(), 128u + 4 * (4096 + 1024 + 256 + 64 + 16 + 4 + 1));
    D3DXIMAGE_INFO info = {};
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(dds.data(), UINT(dds.size()), &info), D3D_OK);
    EXPECT_EQ(info.Width, 64u);
    EXPECT_EQ(info.Height, 64u);
    EXPECT_EQ(info.MipLevels, 7u);
    EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
    // White everywhere; the centre texel opaque, the corner clear.
    const uint8_t* centre = &dds[128 + (32 * 64 + 32) * 4];
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[3], 255);
    EXPECT_EQ(dds[128 + 3], 0);
}
} // namespace
