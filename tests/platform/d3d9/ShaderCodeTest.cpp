#include <d3d9.h>

#include "ShaderCode.h"

#include <gtest/gtest.h>

TEST(ShaderCode, BuildThenParseGivesTheTextBack)
{
    const std::string texts[] = {"", "a", "abc", "abcd", "#version 330 core\nvoid main() {}\n"};
    for (const std::string& text : texts) {
        const auto blob = ShaderCode::Build(D3DPS_VERSION(3, 0), text);
        EXPECT_EQ(blob.size() * 4, ShaderCode::BlobBytes(blob.data())) << text;
        ShaderCode::Parsed parsed;
        ASSERT_TRUE(ShaderCode::Parse(blob.data(), parsed)) << text;
        EXPECT_EQ(text, parsed.glsl);
        EXPECT_EQ(D3DPS_VERSION(3, 0), parsed.version);
    }
}

TEST(ShaderCode, MalformedBlobsAreRefused)
{
    auto blob = ShaderCode::Build(D3DVS_VERSION(1, 1), "void main() {}");
    ShaderCode::Parsed parsed;
    auto broken = blob;
    broken[1] = 0;
    EXPECT_FALSE(ShaderCode::Parse(broken.data(), parsed));
    broken = blob;
    broken.back() = 0;
    EXPECT_FALSE(ShaderCode::Parse(broken.data(), parsed));
    broken = blob;
    broken[0] = 0x12345678;
    EXPECT_FALSE(ShaderCode::Parse(broken.data(), parsed));
    EXPECT_FALSE(ShaderCode::Parse(nullptr, parsed));
}

TEST(D3D9Constants, KeepDirect3DValues)
{
    EXPECT_EQ(0x88760868u, static_cast<DWORD>(D3DERR_DEVICELOST));
    EXPECT_EQ(0x88760869u, static_cast<DWORD>(D3DERR_DEVICENOTRESET));
    EXPECT_EQ(0x8876086Cu, static_cast<DWORD>(D3DERR_INVALIDCALL));
    EXPECT_EQ(0x31545844u, static_cast<DWORD>(D3DFMT_DXT1));
    EXPECT_EQ(256, static_cast<int>(D3DTS_WORLD));
    EXPECT_EQ(0xFFFE0101u, static_cast<DWORD>(D3DVS_VERSION(1, 1)));
}
