// Every texture format the layer offers: bytes written through a lock come
// back from a read-only lock, and sampled on the GPU they give the colour the
// format means. Also mip levels and cube faces.
#include "D3D9TestDevice.h"

#include <string>

using d3d9test::ColorNear;

namespace {

struct FormatCase {
    const char* name;
    D3DFORMAT format;
    std::vector<BYTE> texel; // one pixel, or one 4x4 block when compressed
    DWORD expected; // ARGB as sampled
    bool compressed;
};

std::vector<BYTE> Dxt1Block(WORD color)
{
    return {BYTE(color), BYTE(color >> 8), BYTE(color), BYTE(color >> 8), 0, 0, 0, 0};
}

const FormatCase kFormats[] = {
    {"A8R8G8B8", D3DFMT_A8R8G8B8, {0x20, 0x80, 0xFF, 0xC0}, 0xC0FF8020, false},
    {"X8R8G8B8", D3DFMT_X8R8G8B8, {0x20, 0x80, 0xFF, 0x00}, 0xFFFF8020, false},
    {"R8G8B8", D3DFMT_R8G8B8, {0x20, 0x80, 0xFF}, 0xFFFF8020, false},
    {"R5G6B5", D3DFMT_R5G6B5, {0x04, 0xF8}, 0xFFFF0021, false},
    {"X1R5G5B5", D3DFMT_X1R5G5B5, {0x04, 0x7E}, 0xFFFF8421, false},
    {"A1R5G5B5", D3DFMT_A1R5G5B5, {0x04, 0x7E}, 0x00FF8421, false},
    {"A4R4G4B4", D3DFMT_A4R4G4B4, {0x82, 0xCF}, 0xCCFF8822, false},
    {"X4R4G4B4", D3DFMT_X4R4G4B4, {0x82, 0xCF}, 0xFFFF8822, false},
    {"R3G3B2", D3DFMT_R3G3B2, {0xF1}, 0xFFFF9255, false},
    {"A8R3G3B2", D3DFMT_A8R3G3B2, {0xF1, 0xC0}, 0xC0FF9255, false},
    {"A8", D3DFMT_A8, {0x80}, 0x80000000, false},
    {"L8", D3DFMT_L8, {0x80}, 0xFF808080, false},
    {"A8L8", D3DFMT_A8L8, {0x80, 0xC0}, 0xC0808080, false},
    {"V8U8", D3DFMT_V8U8, {0x40, 0x20}, 0xFF8040FF, false},
    {"R16F", D3DFMT_R16F, {0x00, 0x38}, 0xFF80FFFF, false},
    {"G16R16F", D3DFMT_G16R16F, {0x00, 0x38, 0x00, 0x34}, 0xFF8040FF, false},
    {"A16B16G16R16F", D3DFMT_A16B16G16R16F, {0x00, 0x3C, 0x00, 0x38, 0x00, 0x34, 0x00, 0x3A}, 0xBFFF8040, false},
    {"R32F", D3DFMT_R32F, {0x00, 0x00, 0x00, 0x3F}, 0xFF80FFFF, false},
    {"DXT1", D3DFMT_DXT1, Dxt1Block(0xF804), 0xFFFF0021, true},
};

std::vector<BYTE> Dxt3Block()
{
    std::vector<BYTE> block(8, 0xCC);
    const auto color = Dxt1Block(0xF804);
    block.insert(block.end(), color.begin(), color.end());
    return block;
}

std::vector<BYTE> Dxt5Block()
{
    std::vector<BYTE> block = {0xC0, 0xC0, 0, 0, 0, 0, 0, 0};
    const auto color = Dxt1Block(0xF804);
    block.insert(block.end(), color.begin(), color.end());
    return block;
}

class TextureFormats : public d3d9test::DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
        m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    }

    void Check(const FormatCase& c)
    {
        SCOPED_TRACE(c.name);
        const UINT size = 8;
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(size, size, 1, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr));
        const UINT rows = c.compressed ? size / 4 : size;
        const UINT units = c.compressed ? size / 4 : size;

        // Round trip: arbitrary bytes in, the same bytes out, at the lock's pitch.
        D3DLOCKED_RECT locked;
        ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
        const UINT rowBytes = units * static_cast<UINT>(c.texel.size());
        ASSERT_GE(static_cast<UINT>(locked.Pitch), rowBytes);
        for (UINT y = 0; y < rows; ++y)
            for (UINT i = 0; i < rowBytes; ++i)
                static_cast<BYTE*>(locked.pBits)[y * locked.Pitch + i] = BYTE(y * 31 + i * 7);
        ASSERT_EQ(D3D_OK, texture->UnlockRect(0));
        ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY));
        for (UINT y = 0; y < rows; ++y)
            for (UINT i = 0; i < rowBytes; ++i)
                ASSERT_EQ(BYTE(y * 31 + i * 7), static_cast<BYTE*>(locked.pBits)[y * locked.Pitch + i]);
        texture->UnlockRect(0);

        // Upload: a solid texture samples as the format's colour.
        ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD));
        for (UINT y = 0; y < rows; ++y)
            for (UINT x = 0; x < units; ++x)
                std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + x * c.texel.size(), c.texel.data(),
                            c.texel.size());
        ASSERT_EQ(D3D_OK, texture->UnlockRect(0));
        m_pDevice->SetTexture(0, texture);
        d3d9test::DrawRect(m_pDevice, 0, 0, 64, 64, 0xFFFFFFFF);
        m_pDevice->SetTexture(0, nullptr);
        texture->Release();
        const auto pixels = ReadTarget();
        EXPECT_TRUE(ColorNear(c.expected, Pixel(pixels, 5, 5), 3));
        EXPECT_TRUE(ColorNear(c.expected, Pixel(pixels, 60, 61), 3));
    }
};

TEST_F(TextureFormats, UploadAndLockRoundTrip)
{
    for (const FormatCase& c : kFormats)
        Check(c);
    Check({"DXT3", D3DFMT_DXT3, Dxt3Block(), 0xCCFF0021, true});
    Check({"DXT5", D3DFMT_DXT5, Dxt5Block(), 0xC0FF0021, true});
}

TEST_F(TextureFormats, LockedRectanglesStartAtTheirCorner)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
    D3DLOCKED_RECT whole;
    texture->LockRect(0, &whole, nullptr, 0);
    std::memset(whole.pBits, 0, whole.Pitch * 8);
    texture->UnlockRect(0);
    const RECT rect = {2, 3, 4, 5};
    D3DLOCKED_RECT part;
    ASSERT_EQ(D3D_OK, texture->LockRect(0, &part, &rect, 0));
    static_cast<DWORD*>(part.pBits)[0] = 0xFFABCDEF;
    texture->UnlockRect(0);
    texture->LockRect(0, &whole, nullptr, D3DLOCK_READONLY);
    EXPECT_EQ(0xFFABCDEFu, reinterpret_cast<DWORD*>(static_cast<BYTE*>(whole.pBits) + 3 * whole.Pitch)[2]);
    texture->UnlockRect(0);
    const RECT outside = {6, 6, 9, 8};
    EXPECT_EQ(D3DERR_INVALIDCALL, texture->LockRect(0, &part, &outside, 0));
    texture->Release();
}

TEST_F(TextureFormats, MipLevelsAreSampledFromTheMostDetailedAllowed)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
    ASSERT_EQ(3u, texture->GetLevelCount());
    const DWORD colors[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (UINT level = 0; level < 3; ++level) {
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(level, &desc);
        EXPECT_EQ(4u >> level, desc.Width);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(D3D_OK, texture->LockRect(level, &locked, nullptr, 0));
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x)
                reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = colors[level];
        texture->UnlockRect(level);
    }
    m_pDevice->SetTexture(0, texture);
    m_pDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    m_pDevice->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 1);
    d3d9test::DrawRect(m_pDevice, 0, 0, 64, 64, 0xFFFFFFFF);
    EXPECT_EQ(0xFF00FF00u, Pixel(ReadTarget(), 30, 30));
    m_pDevice->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 2);
    d3d9test::DrawRect(m_pDevice, 0, 0, 64, 64, 0xFFFFFFFF);
    EXPECT_EQ(0xFF0000FFu, Pixel(ReadTarget(), 30, 30));
    m_pDevice->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(TextureFormats, CubeFacesAreSampledByDirection)
{
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateCubeTexture(4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr));
    const DWORD colors[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    for (int face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(D3D_OK, cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr, 0));
        for (UINT y = 0; y < 4; ++y)
            for (UINT x = 0; x < 4; ++x)
                reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = colors[face];
        cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
    }
    m_pDevice->SetTexture(0, cube);
    struct Vertex {
        float x, y, z, rhw, u, v, w;
    };
    const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    m_pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
    for (int face = 0; face < 6; ++face) {
        const float* d = directions[face];
        const Vertex quad[4] = {{0, 0, 0.5f, 1, d[0], d[1], d[2]},
                                {64, 0, 0.5f, 1, d[0], d[1], d[2]},
                                {0, 64, 0.5f, 1, d[0], d[1], d[2]},
                                {64, 64, 0.5f, 1, d[0], d[1], d[2]}};
        m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        EXPECT_EQ(colors[face], Pixel(ReadTarget(), 32, 32)) << face;
    }
    m_pDevice->SetTexture(0, nullptr);
    cube->Release();
}

} // namespace
