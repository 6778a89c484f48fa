// Per-format pixel operations: the colours each format stores, the alpha made
// from brightness, and whole textures and surfaces on a headless device.
#include "SurfaceOperations.h"

#include "D3D9TestDevice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One pixel of a format in a small buffer, starting from start.
struct OnePixel {
    BYTE bytes[4] = {};
    DXUtil::LockedArea Area(D3DFORMAT format) { return {bytes, 4, 1, 1, format}; }
    DWORD Value(UINT size) const
    {
        DWORD value = 0;
        std::memcpy(&value, bytes, size);
        return value;
    }
};

TEST(SurfaceOperationsTest, FillWithColorStoresEachFormatsChannels)
{
    const struct {
        D3DFORMAT format;
        D3DXCOLOR color;
        UINT bytes;
        DWORD expected;
    } cases[] = {
        {D3DFMT_A8R8G8B8, {1, 0, 0, 0.5f}, 4, 0x7FFF0000},
        {D3DFMT_X8R8G8B8, {0, 1, 0, 1}, 4, 0xFF00FF00},
        {D3DFMT_R8G8B8, {0, 0, 1, 1}, 3, 0x0000FF},
        {D3DFMT_R5G6B5, {1, 1, 1, 1}, 2, 0xFFFF},
        {D3DFMT_R5G6B5, {0, 1, 0, 1}, 2, 0x07E0},
        {D3DFMT_A8R3G3B2, {1, 1, 1, 1}, 2, 0xFFFF},
        {D3DFMT_L6V5U5, {1, 1, 1, 1}, 2, 0xFFFF},
        {D3DFMT_L6V5U5, {0, 0, 1, 0}, 2, 0xFC00},
        {D3DFMT_V8U8, {1, 1, 1, 1}, 2, 0xFFFF},
        {D3DFMT_V8U8, {1, 0, 0, 0}, 2, 0x00FF},
        {D3DFMT_A1R5G5B5, {1, 0, 0, 1}, 2, 0xFC00},
        {D3DFMT_X1R5G5B5, {0, 0, 1, 1}, 2, 0x801F},
        {D3DFMT_A4R4G4B4, {0.5f, 0.5f, 0.5f, 0.5f}, 2, 0x7777},
        {D3DFMT_X4R4G4B4, {1, 0, 0, 0}, 2, 0x0F00},
        // Out-of-range values are clamped, never wrapped into the channel.
        {D3DFMT_A8R8G8B8, {2, -1, 0, 1}, 4, 0xFFFF0000},
    };
    for (const auto& c : cases) {
        OnePixel pixel;
        DXUtil::FillAreaWithColor(pixel.Area(c.format), c.color);
        EXPECT_EQ(c.expected, pixel.Value(c.bytes)) << "format " << c.format;
    }
}

TEST(SurfaceOperationsTest, ImageFillsWriteTheMeanAsAlpha)
{
    const struct {
        D3DFORMAT format;
        D3DXVECTOR3 color;
        UINT bytes;
        DWORD expected;
    } cases[] = {
        // truncate(1.5 * 0.33333334 * 15) = 7
        {D3DFMT_A4R4G4B4, {0.5f, 0.5f, 0.5f}, 2, 0x7777},
        {D3DFMT_A8R8G8B8, {1, 0, 0}, 4, 0x55FF0000},
        {D3DFMT_A1R5G5B5, {1, 1, 1}, 2, 0xFFFF},
        {D3DFMT_A1R5G5B5, {1, 1, 0}, 2, 0x7FE0},
        {D3DFMT_R5G6B5, {1, 0, 1}, 2, 0xF81F},
    };
    for (const auto& c : cases) {
        OnePixel pixel;
        const DXUtil::FloatImage image = {{c.color}};
        EXPECT_TRUE(DXUtil::FillAreaFromImage(pixel.Area(c.format), image));
        EXPECT_EQ(c.expected, pixel.Value(c.bytes)) << "format " << c.format;
    }
}

TEST(SurfaceOperationsTest, AlphaFromBrightnessKeepsTheColour)
{
    const struct {
        D3DFORMAT format;
        DWORD start;
        UINT bytes;
        DWORD expected;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 0x00FF0000, 4, 0x55FF0000},
        {D3DFMT_A8R8G8B8, 0x12FFFFFF, 4, 0xFFFFFFFF},
        {D3DFMT_X1R5G5B5, 0x7FFF, 2, 0xFFFF},
        {D3DFMT_A1R5G5B5, 0xFFFE, 2, 0x7FFE},
        {D3DFMT_A4R4G4B4, 0xFF00, 2, 0x5F00},
        // Formats without alpha bits stay as they are.
        {D3DFMT_R5G6B5, 0x1234, 2, 0x1234},
        {D3DFMT_V8U8, 0x00FF, 2, 0x00FF},
        {D3DFMT_L6V5U5, 0xFFFF, 2, 0xFFFF},
    };
    for (const auto& c : cases) {
        OnePixel pixel;
        std::memcpy(pixel.bytes, &c.start, 4);
        DXUtil::SetAreaAlphaFromBrightness(pixel.Area(c.format));
        EXPECT_EQ(c.expected, pixel.Value(c.bytes)) << "format " << c.format;
    }
}

TEST(SurfaceOperationsTest, SingleFormatWritersAndSmallImages)
{
    BYTE row[4] = {};
    DXUtil::WritePixelV8U8(row, 1, D3DXVECTOR3(1, 0.5f, 1));
    EXPECT_EQ(0xFF, row[2]);
    EXPECT_EQ(0x7F, row[3]);
    std::memset(row, 0, sizeof(row));
    DXUtil::WritePixelL6V5U5(row, 0, D3DXVECTOR3(0, 0, 1));
    EXPECT_EQ(0x00, row[0]);
    EXPECT_EQ(0xFC, row[1]);

    // An image smaller than the area is refused, not read past its end.
    BYTE pixels[16] = {};
    const DXUtil::LockedArea area{pixels, 8, 2, 2, D3DFMT_A8R8G8B8};
    EXPECT_FALSE(DXUtil::FillAreaFromImage(area, {{D3DXVECTOR3(1, 1, 1)}}));
    EXPECT_FALSE(DXUtil::FillAreaFromImage(area, {{D3DXVECTOR3(1, 1, 1)}, {D3DXVECTOR3(1, 1, 1)}}));
    for (BYTE b : pixels)
        EXPECT_EQ(0, b);
}

class SurfaceDeviceTest : public d3d9test::DeviceTest {
protected:
    DWORD At(IDirect3DTexture9* texture, UINT level, UINT x, UINT y)
    {
        D3DLOCKED_RECT locked;
        EXPECT_EQ(D3D_OK, texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY));
        DWORD pixel;
        std::memcpy(&pixel, static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        texture->UnlockRect(level);
        return pixel;
    }
};

TEST_F(SurfaceDeviceTest, FunctionFillVisitsEveryPixelOfEveryLevel)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(8, 8, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
    int calls[3] = {};
    DXUtil::FillTextureFromFunction(texture, [&](UINT level, UINT x, UINT y) {
        ++calls[level];
        return D3DXVECTOR3(x / 8.0f, y / 8.0f, float(level) / 2);
    });
    EXPECT_EQ(64, calls[0]);
    EXPECT_EQ(16, calls[1]);
    EXPECT_EQ(4, calls[2]);
    EXPECT_EQ(0x3F7F3F00u, At(texture, 0, 4, 2)); // red 0.5, green 0.25, alpha 0.75 / 3
    EXPECT_EQ(0xFFu, At(texture, 2, 0, 0) & 0xFF); // level 2 has blue 1
    texture->Release();
}

TEST_F(SurfaceDeviceTest, SurfacesAndTexturesOfImagesAndColours)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(D3D_OK, texture->GetSurfaceLevel(0, &surface));
    EXPECT_EQ(D3D_OK, DXUtil::FillSurfaceWithColor(surface, D3DXCOLOR(1, 0, 0, 0.5f)));
    EXPECT_EQ(0x7FFF0000u, At(texture, 0, 1, 1));

    const DXUtil::FloatImage image = {{D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1)},
                                      {D3DXVECTOR3(1, 1, 1), D3DXVECTOR3(0, 1, 0)}};
    EXPECT_EQ(D3D_OK, DXUtil::FillSurfaceFromImage(surface, image));
    EXPECT_EQ(0x000000FFu & At(texture, 0, 0, 1), 0xFFu); // column 0, row 1
    EXPECT_EQ(0xFFFFFFFFu, At(texture, 0, 1, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, DXUtil::FillSurfaceFromImage(surface, {{D3DXVECTOR3(1, 1, 1)}}));

    DXUtil::FillSurfaceWithColor(surface, D3DXCOLOR(0, 0, 1, 0));
    DXUtil::SetSurfaceAlphaFromBrightness(surface);
    EXPECT_EQ(0x550000FFu, At(texture, 0, 0, 0));
    DXUtil::FillTextureFromImage(texture, image);
    DXUtil::SetTextureAlphaFromBrightness(texture);
    EXPECT_EQ(0x5500FF00u, At(texture, 0, 1, 1));
    surface->Release();
    texture->Release();
}

TEST_F(SurfaceDeviceTest, CompressedTexturesAreLeftAlone)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
    std::memset(locked.pBits, 0x5A, 8);
    texture->UnlockRect(0);
    int calls = 0;
    DXUtil::FillTextureFromFunction(texture, [&](UINT, UINT, UINT) {
        ++calls;
        return D3DXVECTOR3(1, 1, 1);
    });
    DXUtil::SetTextureAlphaFromBrightness(texture);
    EXPECT_EQ(0, calls);
    ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY));
    EXPECT_EQ(0x5A, static_cast<BYTE*>(locked.pBits)[7]);
    texture->UnlockRect(0);
    texture->Release();
}

} // namespace
