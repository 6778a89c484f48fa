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

} // namespace
