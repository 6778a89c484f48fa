// Managed render textures across device resets.
#include "D3D9TestDevice.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/ManagedTexture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class ManagedTextureTest : public d3d9test::DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        CDeviceStateManager::Instance()->m_pDevice = m_pDevice;
    }
    void TearDown() override
    {
        CDeviceStateManager::Instance()->m_pDevice = nullptr;
        DeviceTest::TearDown();
    }
    static bool Registered(CDeviceObject* object)
    {
        const auto& objects = CDeviceStateManager::Instance()->m_DeviceObjects;
        return std::find(objects.begin(), objects.end(), object) != objects.end();
    }
};

TEST_F(ManagedTextureTest, KeepsItsTextureUntilAReset)
{
    auto* managed = new CManagedTexture(16, 8, D3DFMT_A8R8G8B8);
    managed->AddRef();
    EXPECT_TRUE(Registered(managed));
    IDirect3DTexture9* first = managed->GetTexture();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, managed->GetTexture());
    D3DSURFACE_DESC desc;
    first->GetLevelDesc(0, &desc);
    EXPECT_EQ(16u, desc.Width);
    EXPECT_EQ(static_cast<DWORD>(D3DUSAGE_RENDERTARGET), desc.Usage);

    managed->ReleaseDeviceResources();
    EXPECT_EQ(nullptr, managed->m_pTexture);
    ASSERT_NE(nullptr, managed->GetTexture());
    EXPECT_EQ(D3D_OK, managed->m_LastResult);
    managed->Release(); // deletes it and releases the texture
}

TEST_F(ManagedTextureTest, UnusedTextureUnregistersAndFailedCreationRetries)
{
    {
        CManagedTexture unused(4, 4, D3DFMT_A8R8G8B8);
        EXPECT_TRUE(Registered(&unused));
    }
    EXPECT_EQ(0u, CDeviceStateManager::Instance()->m_DeviceObjects.size());
    CManagedTexture broken(0, 0, D3DFMT_A8R8G8B8);
    EXPECT_EQ(nullptr, broken.GetTexture());
    EXPECT_TRUE(FAILED(broken.m_LastResult));
    broken.m_uWidth = broken.m_uHeight = 4;
    EXPECT_NE(nullptr, broken.GetTexture());
}

} // namespace
