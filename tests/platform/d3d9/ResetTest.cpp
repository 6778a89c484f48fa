// Reset and the lost device: DEFAULT-pool resources must go before a Reset,
// MANAGED ones live through it with their contents, bindings do not count.
#include "D3D9TestDevice.h"

namespace {

class ResetAndLost : public d3d9test::DeviceTest {
protected:
    IDirect3DTexture9* SolidTexture(D3DPOOL pool, DWORD color)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3D_OK, m_pDevice->CreateTexture(4, 4, 1, pool == D3DPOOL_DEFAULT ? D3DUSAGE_DYNAMIC : 0,
                                                   D3DFMT_A8R8G8B8, pool, &texture, nullptr));
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        for (UINT y = 0; y < 4; ++y)
            for (UINT x = 0; x < 4; ++x)
                reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = color;
        texture->UnlockRect(0);
        return texture;
    }

    DWORD DrawWith(IDirect3DTexture9* texture)
    {
        m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
        m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        m_pDevice->SetTexture(0, texture);
        d3d9test::DrawRect(m_pDevice, 0, 0, 64, 64, 0xFFFFFFFF);
        m_pDevice->SetTexture(0, nullptr);
        return Pixel(ReadTarget(), 10, 10);
    }
};

TEST_F(ResetAndLost, ResetWaitsForDefaultPoolResourcesAndKeepsManagedOnes)
{
    IDirect3DTexture9* managed = SolidTexture(D3DPOOL_MANAGED, 0xFF336699);
    IDirect3DTexture9* lost = SolidTexture(D3DPOOL_DEFAULT, 0xFF000000);
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffer, nullptr));
    m_pDevice->SetRenderState(D3DRS_FOGENABLE, TRUE);

    D3DPRESENT_PARAMETERS params = DefaultParams();
    params.BackBufferWidth = 32;
    params.BackBufferHeight = 16;
    EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->Reset(&params));
    lost->Release();
    EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->Reset(&params));
    buffer->Release();
    ASSERT_EQ(D3D_OK, m_pDevice->Reset(&params));

    // New back buffer, states back to their defaults, managed texture intact.
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer));
    D3DSURFACE_DESC desc;
    backBuffer->GetDesc(&desc);
    EXPECT_EQ(32u, desc.Width);
    EXPECT_EQ(16u, desc.Height);
    backBuffer->Release();
    DWORD fog = 1;
    m_pDevice->GetRenderState(D3DRS_FOGENABLE, &fog);
    EXPECT_EQ(0u, fog);
    EXPECT_EQ(0xFF336699u, DrawWith(managed));
    managed->Release();
}

// Direct3D's bindings hold no public reference: a DEFAULT-pool resource the
// application released while it was still bound lives on for the draws that
// use it and stops counting against Reset, which unbinds it.
TEST_F(ResetAndLost, BoundResourcesHoldNoPublicReference)
{
    IDirect3DTexture9* texture = SolidTexture(D3DPOOL_DEFAULT, 0xFF0080FF);
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vertices, nullptr));
    ASSERT_EQ(D3D_OK,
              m_pDevice->CreateIndexBuffer(64, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices, nullptr));
    ASSERT_EQ(D3D_OK, m_pDevice->CreateRenderTarget(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                    &target, nullptr));
    ASSERT_EQ(D3D_OK, m_pDevice->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                           &depth, nullptr));
    ASSERT_EQ(D3D_OK, m_pDevice->SetTexture(0, texture));
    ASSERT_EQ(D3D_OK, m_pDevice->SetStreamSource(3, vertices, 0, 16));
    ASSERT_EQ(D3D_OK, m_pDevice->SetIndices(indices));
    ASSERT_EQ(D3D_OK, m_pDevice->SetRenderTarget(1, target));
    ASSERT_EQ(D3D_OK, m_pDevice->SetDepthStencilSurface(depth));

    // The counts Release reports are the application's own.
    EXPECT_EQ(0u, vertices->Release());
    EXPECT_EQ(0u, indices->Release());
    EXPECT_EQ(0u, target->Release());
    EXPECT_EQ(0u, texture->Release());

    // Unbinding lets the released target go; the released texture still draws while it is bound.
    EXPECT_EQ(D3D_OK, m_pDevice->SetRenderTarget(1, nullptr));
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d3d9test::DrawRect(m_pDevice, 0, 0, 64, 64, 0xFFFFFFFF);
    EXPECT_EQ(0xFF0080FFu, Pixel(ReadTarget(), 10, 10));

    // The depth surface is still the application's: it refuses the reset.
    D3DPRESENT_PARAMETERS params = DefaultParams();
    EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->Reset(&params));
    EXPECT_EQ(0u, depth->Release());
    ASSERT_EQ(D3D_OK, m_pDevice->Reset(&params));

    IDirect3DBaseTexture9* bound = nullptr;
    IDirect3DIndexBuffer9* boundIndices = nullptr;
    EXPECT_EQ(D3D_OK, m_pDevice->GetTexture(0, &bound));
    EXPECT_EQ(nullptr, bound);
    EXPECT_EQ(D3D_OK, m_pDevice->GetIndices(&boundIndices));
    EXPECT_EQ(nullptr, boundIndices);
}

TEST_F(ResetAndLost, LostDeviceReportsUntilReset)
{
    ASSERT_EQ(D3D_OK, m_pDevice->TestCooperativeLevel());
    QmD3D9SimulateDeviceLost(m_pDevice);
    EXPECT_EQ(D3DERR_DEVICELOST, m_pDevice->Present(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(D3DERR_DEVICELOST, m_pDevice->TestCooperativeLevel());
    EXPECT_EQ(D3DERR_DEVICENOTRESET, m_pDevice->TestCooperativeLevel());
    // Drawing while lost succeeds and does nothing.
    EXPECT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.f, 0));
    d3d9test::DrawRect(m_pDevice, 0, 0, 64, 64, 0xFFFFFFFF);
    D3DPRESENT_PARAMETERS params = DefaultParams();
    ASSERT_EQ(D3D_OK, m_pDevice->Reset(&params));
    EXPECT_EQ(D3D_OK, m_pDevice->TestCooperativeLevel());
    EXPECT_EQ(D3D_OK, m_pDevice->Present(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(ResetAndLost, ObjectsOutlivingTheDeviceStaySafe)
{
    IDirect3DTexture9* texture = SolidTexture(D3DPOOL_MANAGED, 0xFF112233);
    EXPECT_EQ(0u, m_pDevice->Release());
    m_pDevice = nullptr;
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY));
    EXPECT_EQ(0xFF112233u, *static_cast<DWORD*>(locked.pBits));
    texture->UnlockRect(0);
    IDirect3DDevice9* device = nullptr;
    EXPECT_EQ(D3DERR_INVALIDCALL, texture->GetDevice(&device));
    texture->Release();
}

} // namespace
