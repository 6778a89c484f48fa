// The texture mixer on a headless device: techniques by mode, blending and
// the scrolling that keeps coordinates small.
#include "D3D9TestDevice.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/ManagedTexture.h"
#include "Graphics/TextureMixer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class TextureMixerTest : public d3d9test::DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        CDeviceStateManager::Instance()->SetDevice(m_pDevice);
    }
    void TearDown() override
    {
        delete m_pTarget;
        for (IDirect3DTexture9* texture : m_Textures)
            texture->Release();
        CDeviceStateManager::Instance()->SetDevice(nullptr);
        DeviceTest::TearDown();
    }
    IDirect3DTexture9* Solid(DWORD colour)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3D_OK, m_pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        for (UINT y = 0; y < 4; ++y)
            for (UINT x = 0; x < 4; ++x)
                std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + x * 4, &colour, 4);
        texture->UnlockRect(0);
        m_Textures.push_back(texture);
        return texture;
    }
    IDirect3DTexture9* Target()
    {
        m_pTarget = new CManagedTexture(16, 16, D3DFMT_A8R8G8B8);
        return m_pTarget->GetTexture();
    }
    DWORD TargetCentre()
    {
        IDirect3DSurface9 *level = nullptr, *copy = nullptr;
        m_pTarget->GetTexture()->GetSurfaceLevel(0, &level);
        m_pDevice->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
        EXPECT_EQ(D3D_OK, m_pDevice->GetRenderTargetData(level, copy));
        D3DLOCKED_RECT locked;
        copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        DWORD pixel;
        std::memcpy(&pixel, static_cast<BYTE*>(locked.pBits) + 8 * locked.Pitch + 8 * 4, 4);
        copy->UnlockRect();
        copy->Release();
        level->Release();
        return pixel;
    }

    CManagedTexture* m_pTarget = nullptr;
    std::vector<IDirect3DTexture9*> m_Textures;
};

TEST_F(TextureMixerTest, WithoutASecondTextureTheFirstIsCopied)
{
    TextureMixer mixer(Solid(0xFFFF0000), nullptr, Target());
    ASSERT_EQ(S_OK, mixer.Mix(m_pDevice));
    EXPECT_EQ(1, mixer.m_iTechnique);
    EXPECT_TRUE(d3d9test::ColorNear(0x80FF0000, TargetCentre(), 2));
}

TEST_F(TextureMixerTest, TwoPassModeBlendsByTheFactor)
{
    TextureMixer mixer(Solid(0xFFFF0000), Solid(0xFF0000FF), Target());
    mixer.SetMode(2);
    ASSERT_EQ(S_OK, mixer.Mix(m_pDevice));
    EXPECT_EQ(5, mixer.m_iTechnique);
    // first x f + second x (1 - f), f = 128 / 255
    const DWORD pixel = TargetCentre();
    EXPECT_NEAR(0x80, static_cast<int>((pixel >> 16) & 0xFF), 2);
    EXPECT_NEAR(0x7F, static_cast<int>(pixel & 0xFF), 2);
    mixer.SetMode(0);
    EXPECT_TRUE(mixer.m_bNeedsSelection);
}

TEST_F(TextureMixerTest, EachModeDrawsTheMixItValidated)
{
    // Two different inputs, so that a product, a blend and a doubled product
    // give different pictures. f = 128 / 255.
    const struct {
        int mode;
        int technique;
        DWORD first, second;
        int red, green, blue;
    } cases[] = {
        // second x f + first x (1 - f)
        {0, 1, 0xFFFF0000, 0xFF0000FF, 0x7F, 0x00, 0x80},
        {0, 1, 0xFF408020, 0xFFC00060, 0x80, 0x40, 0x40},
        // 2 x first x second, in one pass
        {1, 4, 0xFF808080, 0xFF204060, 0x20, 0x40, 0x60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TextureMixer mixer(Solid(c.first), Solid(c.second), Target());
        mixer.SetMode(c.mode);
        ASSERT_EQ(S_OK, mixer.Mix(m_pDevice));
        EXPECT_EQ(c.technique, mixer.m_iTechnique);
        const DWORD pixel = TargetCentre();
        EXPECT_NEAR(c.red, static_cast<int>((pixel >> 16) & 0xFF), 2);
        EXPECT_NEAR(c.green, static_cast<int>((pixel >> 8) & 0xFF), 2);
        EXPECT_NEAR(c.blue, static_cast<int>(pixel & 0xFF), 2);
        delete m_pTarget;
        m_pTarget = nullptr;
    }
}

TEST_F(TextureMixerTest, NoTargetNoMix)
{
    TextureMixer mixer(Solid(0xFFFFFFFF), nullptr, nullptr);
    EXPECT_EQ(E_FAIL, mixer.Mix(m_pDevice));
}

TEST_F(TextureMixerTest, ScrollingShiftsBackByWholeUnitsAndRetargetingKeepsIt)
{
    TextureMixer mixer(Solid(0xFFFFFFFF), nullptr, Target());
    mixer.SetMoveSpeed1(D3DXVECTOR2(1, 0));
    for (int frame = 0; frame < 100; ++frame)
        mixer.Scroll(0.1f); // ten seconds
    EXPECT_NEAR(1.0f, mixer.m_Vertices[1].u0, 1e-3);
    EXPECT_NEAR(0.0f, mixer.m_Vertices[0].u0, 1e-3);
    EXPECT_EQ(0.0f, mixer.m_Vertices[0].v0);

    mixer.Scroll(0.5f);
    mixer.SetTargetTexture(m_pTarget->GetTexture()); // same size: coordinates stay
    EXPECT_NEAR(0.5f, mixer.m_Vertices[0].u0, 1e-3);
    CManagedTexture bigger(32, 32, D3DFMT_A8R8G8B8);
    mixer.SetTargetTexture(bigger.GetTexture());
    EXPECT_EQ(0.0f, mixer.m_Vertices[0].u0);
    EXPECT_EQ(32.0f, mixer.m_Vertices[2].x);
}

} // namespace
