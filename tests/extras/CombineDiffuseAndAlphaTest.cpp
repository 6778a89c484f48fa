// Combining a diffuse texture into an alpha texture: same layouts copy the
// colour bits, other layouts convert each channel, mismatches are logged.
#include "CombineDiffuseAndAlpha.h"

#include "D3D9TestDevice.h"
#include "MemoryStorage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class CombineDiffuseAndAlphaTest : public d3d9test::DeviceTest {
protected:
    IDirect3DTexture9* Make(UINT size, UINT levels, D3DFORMAT format, DWORD fill, UINT bytes)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3D_OK, m_pDevice->CreateTexture(size, size, levels, 0, format, D3DPOOL_MANAGED, &texture, nullptr));
        for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc;
            texture->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT locked;
            texture->LockRect(level, &locked, nullptr, 0);
            for (UINT y = 0; y < desc.Height; ++y)
                for (UINT x = 0; x < desc.Width; ++x)
                    std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + x * bytes, &fill, bytes);
            texture->UnlockRect(level);
        }
        m_Textures.push_back(texture);
        return texture;
    }
    DWORD At(IDirect3DTexture9* texture, UINT level, UINT bytes)
    {
        D3DLOCKED_RECT locked;
        texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY);
        DWORD pixel = 0;
        std::memcpy(&pixel, locked.pBits, bytes);
        texture->UnlockRect(level);
        return pixel;
    }
    void TearDown() override
    {
        for (IDirect3DTexture9* texture : m_Textures)
            texture->Release();
        d3d9test::DeviceTest::TearDown();
    }
    std::vector<IDirect3DTexture9*> m_Textures;
};

TEST_F(CombineDiffuseAndAlphaTest, ColourComesFromTheDiffuseAndAlphaStays)
{
    const struct {
        D3DFORMAT diffuseFormat;
        DWORD diffuse;
        D3DFORMAT alphaFormat;
        DWORD alpha;
        UINT alphaBytes;
        DWORD expected;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 0x11223344, D3DFMT_A8R8G8B8, 0xAB000000, 4, 0xAB223344},
        {D3DFMT_X8R8G8B8, 0xFF102030, D3DFMT_A8R8G8B8, 0x01FFFFFF, 4, 0x01102030},
        // Red 31 becomes 15, green 16 becomes truncate(16 / 31 * 15) = 7.
        {D3DFMT_X1R5G5B5, 0x7E00, D3DFMT_A4R4G4B4, 0xA000, 2, 0xAF70},
        {D3DFMT_A8R8G8B8, 0x00FF8000, D3DFMT_A8R3G3B2, 0x5500, 2, 0x55EC},
        {D3DFMT_R5G6B5, 0xFFFF, D3DFMT_A8R8G8B8, 0x80000000, 4, 0x80FFFFFF},
    };
    for (const auto& c : cases) {
        IDirect3DTexture9* diffuse =
            Make(4, 1, c.diffuseFormat, c.diffuse,
                 c.diffuseFormat == D3DFMT_A8R8G8B8 || c.diffuseFormat == D3DFMT_X8R8G8B8 ? 4 : 2);
        IDirect3DTexture9* alpha = Make(4, 1, c.alphaFormat, c.alpha, c.alphaBytes);
        CombineDiffuseAndAlpha("diffuse.dds", "alpha.dds", alpha, diffuse);
        EXPECT_EQ(c.expected, At(alpha, 0, c.alphaBytes)) << c.diffuseFormat << " into " << c.alphaFormat;
    }
}

TEST_F(CombineDiffuseAndAlphaTest, EveryLevelIsCombined)
{
    IDirect3DTexture9* diffuse = Make(8, 0, D3DFMT_A8R8G8B8, 0x00123456, 4);
    IDirect3DTexture9* alpha = Make(8, 0, D3DFMT_A8R8G8B8, 0x77000000, 4);
    CombineDiffuseAndAlpha("d", "a", alpha, diffuse);
    for (UINT level = 0; level < alpha->GetLevelCount(); ++level)
        EXPECT_EQ(0x77123456u, At(alpha, level, 4)) << level;
}

TEST_F(CombineDiffuseAndAlphaTest, MismatchesAreLoggedAndChangeNothing)
{
    {
        IDirect3DTexture9* diffuse = Make(8, 1, D3DFMT_A8R8G8B8, 0x00123456, 4);
        IDirect3DTexture9* alpha = Make(4, 1, D3DFMT_A8R8G8B8, 0x77000000, 4);
        CLogMark mark;
        CombineDiffuseAndAlpha("wall.dds", "wall_a.dds", alpha, diffuse);
        EXPECT_EQ("Error: Diffuse and alpha surfaces has not equal size!\n\tAlpha: wall_a.dds\n\tDiffuse: wall.dds\n",
                  mark.Text());
        EXPECT_EQ(0x77000000u, At(alpha, 0, 4));
    }
    {
        IDirect3DTexture9* diffuse = Make(4, 1, D3DFMT_A1R5G5B5, 0xFFFF, 2);
        IDirect3DTexture9* alpha = Make(4, 1, D3DFMT_A8R8G8B8, 0x77000000, 4);
        CLogMark mark;
        CombineDiffuseAndAlpha("d", "a", alpha, diffuse);
        EXPECT_EQ(0u, mark.Text().find("Error in "));
        EXPECT_EQ(0x77000000u, At(alpha, 0, 4));
    }
    CombineDiffuseAndAlpha("d", "a", nullptr, nullptr);
}

} // namespace
