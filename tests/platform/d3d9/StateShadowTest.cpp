// The state shadow: a draw repeated with nothing changed reaches GL as the
// draw call alone, and a changed state as only the calls it needs.
#include "D3D9TestDevice.h"

namespace {

class StateShadow : public d3d9test::DeviceTest { };

TEST_F(StateShadow, RepeatedDrawsIssueOnlyTheDrawCall)
{
    const d3d9test::RhwVertex quad[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                         {32, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                                         {0, 32, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                                         {32, 32, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(D3D_OK,
              m_pDevice->CreateVertexBuffer(sizeof(quad), 0, d3d9test::kRhwFVF, D3DPOOL_MANAGED, &buffer, nullptr));
    void* p = nullptr;
    buffer->Lock(0, 0, &p, 0);
    std::memcpy(p, quad, sizeof(quad));
    buffer->Unlock();
    m_pDevice->SetFVF(d3d9test::kRhwFVF);
    m_pDevice->SetStreamSource(0, buffer, 0, sizeof(d3d9test::RhwVertex));
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);

    ASSERT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
    const unsigned long long before = QmD3D9GetGLCallCount(m_pDevice);
    ASSERT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
    EXPECT_EQ(1u, QmD3D9GetGLCallCount(m_pDevice) - before);

    // Setting a state to the value it has changes nothing in GL either.
    m_pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_pDevice->SetTexture(0, nullptr);
    const unsigned long long same = QmD3D9GetGLCallCount(m_pDevice);
    m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    EXPECT_EQ(1u, QmD3D9GetGLCallCount(m_pDevice) - same);

    // A transform set again to the matrix it holds uploads nothing.
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.f;
    m_pDevice->SetTransform(D3DTS_WORLD, &identity);
    const unsigned long long reset = QmD3D9GetGLCallCount(m_pDevice);
    m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    EXPECT_EQ(1u, QmD3D9GetGLCallCount(m_pDevice) - reset);

    // One changed blend factor: one blend-function call and the draw.
    m_pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    const unsigned long long changed = QmD3D9GetGLCallCount(m_pDevice);
    m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    EXPECT_EQ(2u, QmD3D9GetGLCallCount(m_pDevice) - changed);

    m_pDevice->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
}

TEST_F(StateShadow, DrawsFollowOnlyWhatChangedSinceTheLastDraw)
{
    // A quad in world space drawn by the fixed-function pipeline from a
    // vertex buffer; between draws only a world matrix, or a state changed
    // and changed back, or a state changed for good.
    struct Vertex {
        float x, y, z;
        D3DCOLOR color;
    };
    const Vertex quad[4] = {{-0.5f, 0.5f, 0.5f, 0xFF00FF00},
                            {0.f, 0.5f, 0.5f, 0xFF00FF00},
                            {-0.5f, 0.f, 0.5f, 0xFF00FF00},
                            {0.f, 0.f, 0.5f, 0xFF00FF00}};
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(sizeof(quad), 0, 0, D3DPOOL_MANAGED, &buffer, nullptr));
    void* p = nullptr;
    buffer->Lock(0, 0, &p, 0);
    std::memcpy(p, quad, sizeof(quad));
    buffer->Unlock();
    m_pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    m_pDevice->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    auto drawn = [&](UINT x, UINT y) {
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
        EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
        return Pixel(ReadTarget(), x, y) == 0xFF00FF00;
    };
    EXPECT_TRUE(drawn(24, 24)); // the top left quarter

    D3DMATRIX moved{};
    moved._11 = moved._22 = moved._33 = moved._44 = 1.f;
    moved._41 = 0.5f;
    moved._42 = -0.5f;
    m_pDevice->SetTransform(D3DTS_WORLD, &moved);
    EXPECT_TRUE(drawn(40, 40)); // the bottom right quarter
    EXPECT_FALSE(drawn(24, 24));

    m_pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    m_pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
    m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2); // Clear moved the GL state: set up again
    m_pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    m_pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    const unsigned long long before = QmD3D9GetGLCallCount(m_pDevice);
    m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    EXPECT_EQ(1u, QmD3D9GetGLCallCount(m_pDevice) - before) << "a restored state set up again";
    EXPECT_EQ(0xFF00FF00u, Pixel(ReadTarget(), 40, 40));

    m_pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    EXPECT_FALSE(drawn(40, 40)) << "a state changed for good was not set up";
    m_pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);

    m_pDevice->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
}

} // namespace
