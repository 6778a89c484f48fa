// Colour copies between texture formats: pixel conversions without a device,
// whole textures on a headless one.
#include "D3D9TestDevice.h"
#include "Graphics/TextureColorCopy.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(PixelColorTest, ConversionsKeepTheDestinationAlpha)
{
    const struct {
        D3DFORMAT from;
        DWORD source;
        D3DFORMAT to;
        DWORD destination, expected;
        UINT bytes;
    } cases[] = {
        {D3DFMT_R5G6B5, 0xF800, D3DFMT_A8R8G8B8, 0x12345678, 0x12FF0000, 4},
        {D3DFMT_A8R8G8B8, 0x00102030, D3DFMT_A8R8G8B8, 0xAB000000, 0xAB102030, 4},
        {D3DFMT_X8R8G8B8, 0xFFFFFFFF, D3DFMT_A4R4G4B4, 0x5000, 0x5FFF, 2},
        {D3DFMT_A8R8G8B8, 0x0000FF00, D3DFMT_A1R5G5B5, 0x8000, 0x83E0, 2},
        {D3DFMT_A8R8G8B8, 0x00FFFFFF, D3DFMT_A8R3G3B2, 0x7700, 0x77FF, 2},
        {D3DFMT_A8R8G8B8, 0x00FF00FF, D3DFMT_R8G8B8, 0, 0xFF00FF, 3},
        // V8U8: red and green are the two bytes; blue is never written.
        {D3DFMT_A8R8G8B8, 0x00FF00FF, D3DFMT_V8U8, 0, 0x00FF, 2},
        {D3DFMT_L6V5U5, 0xFC00, D3DFMT_A8R8G8B8, 0x01000000, 0x010000FF, 4},
    };
    for (const auto& c : cases) {
        BYTE source[4], destination[4] = {};
        std::memcpy(source, &c.source, 4);
        std::memcpy(destination, &c.destination, 4);
        PixelColor color;
        ReadPixelColor(source, c.from, 0, color);
        WritePixelColor(destination, c.to, 0, color);
        DWORD result = 0;
        std::memcpy(&result, destination, c.bytes);
        EXPECT_EQ(c.expected, result) << std::hex << c.from << " -> " << c.to;
    }
}

class TextureColorCopyTest : public d3d9test::DeviceTest {
protected:
    IDirect3DTexture9* Make(UINT width, UINT height, UINT levels, D3DFORMAT format, DWORD fill)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3D_OK,
                  m_pDevice->CreateTexture(width, height, levels, 0, format, D3DPOOL_MANAGED, &texture, nullptr));
        for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc;
            texture->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT locked;
            texture->LockRect(level, &locked, nullptr, 0);
            for (UINT y = 0; y < desc.Height; ++y)
                for (UINT x = 0; x < desc.Width; ++x)
                    std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + x * 4, &fill, 4);
            texture->UnlockRect(level);
        }
        return texture;
    }
    static DWORD At(IDirect3DTexture9* texture, UINT x, UINT y)
    {
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY);
        DWORD pixel;
        std::memcpy(&pixel, static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        texture->UnlockRect(0);
        return pixel;
    }
};

TEST_F(TextureColorCopyTest, MatchingTexturesCopyColourAndKeepAlpha)
{
    IDirect3DTexture9* destination = Make(8, 8, 0, D3DFMT_A8R8G8B8, 0x40000000);
    IDirect3DTexture9* source = Make(8, 8, 0, D3DFMT_A8R8G8B8, 0xFF336699);
    EXPECT_TRUE(CopyTextureColors(destination, source));
    EXPECT_EQ(0x40336699u, At(destination, 7, 7));
    destination->Release();
    source->Release();
}

TEST_F(TextureColorCopyTest, DifferentSizesOrLevelsCopyTheOverlapAndFail)
{
    IDirect3DTexture9* destination = Make(4, 4, 1, D3DFMT_A8R8G8B8, 0x80000000);
    IDirect3DTexture9* wide = Make(8, 4, 1, D3DFMT_A8R8G8B8, 0x00FF0000);
    EXPECT_FALSE(CopyTextureColors(destination, wide));
    EXPECT_EQ(0x80FF0000u, At(destination, 3, 3));
    IDirect3DTexture9* levels = Make(4, 4, 3, D3DFMT_A8R8G8B8, 0x0000FF00);
    EXPECT_FALSE(CopyTextureColors(destination, levels));
    EXPECT_EQ(0x8000FF00u, At(destination, 0, 0));
    destination->Release();
    wide->Release();
    levels->Release();
}

TEST_F(TextureColorCopyTest, CompressedSourceIsRefused)
{
    IDirect3DTexture9* destination = Make(4, 4, 1, D3DFMT_A8R8G8B8, 0x80102030);
    IDirect3DTexture9* compressed = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &compressed, nullptr));
    EXPECT_FALSE(CopyTextureColors(destination, compressed));
    EXPECT_EQ(0x80102030u, At(destination, 0, 0));
    EXPECT_NE(std::string::npos, MainLog.GetText().find("FAILED to read info from DXT texture!"));
    destination->Release();
    compressed->Release();
}

} // namespace
