// The state shadow: a draw repeated with nothing changed reaches GL as the
// draw call alone, and a changed state as only the calls it needs.
#include "D3D9TestDevice.h"

#include <cstring>
#include <iterator>
#include <vector>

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

    // Setting a state, the texture or the vertex format to what it has changes nothing in GL either.
    m_pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_pDevice->SetTexture(0, nullptr);
    m_pDevice->SetFVF(d3d9test::kRhwFVF);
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
    m_pDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    m_pDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    const unsigned long long before = QmD3D9GetGLCallCount(m_pDevice);
    m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    EXPECT_EQ(1u, QmD3D9GetGLCallCount(m_pDevice) - before) << "a restored state set up again";
    EXPECT_EQ(0xFF00FF00u, Pixel(ReadTarget(), 40, 40));

    // One state changed for good among others changed and changed back, of every kind.
    m_pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    m_pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    m_pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    m_pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    m_pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    EXPECT_FALSE(drawn(40, 40)) << "a state changed for good was not set up";
    m_pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    EXPECT_TRUE(drawn(40, 40)) << "a state changed back was not set up";

    m_pDevice->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
}

// A quad covering the top left quarter of the target in world space, in
// one colour, with texture coordinates from 0 to 1 across it.
struct WorldVertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kWorldFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

IDirect3DVertexBuffer9* MakeQuads(IDirect3DDevice9* device, const std::vector<D3DCOLOR>& colors)
{
    std::vector<WorldVertex> vertices;
    for (D3DCOLOR color : colors) {
        const WorldVertex quad[4] = {{-0.5f, 0.5f, 0.5f, color, 0, 0},
                                     {0.f, 0.5f, 0.5f, color, 1, 0},
                                     {-0.5f, 0.f, 0.5f, color, 0, 1},
                                     {0.f, 0.f, 0.5f, color, 1, 1}};
        vertices.insert(vertices.end(), quad, quad + 4);
    }
    const UINT bytes = static_cast<UINT>(vertices.size() * sizeof(WorldVertex));
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (FAILED(device->CreateVertexBuffer(bytes, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr)))
        return nullptr;
    void* p = nullptr;
    buffer->Lock(0, 0, &p, 0);
    std::memcpy(p, vertices.data(), bytes);
    buffer->Unlock();
    return buffer;
}

D3DMATRIX Translation(float x, float y)
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.f;
    m._41 = x;
    m._42 = y;
    return m;
}

class StateShadowQuads : public d3d9test::DeviceTest {
protected:
    void SetUp() override
    {
        d3d9test::DeviceTest::SetUp();
        m_pDevice->SetFVF(kWorldFVF);
        m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
        m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    }
    // Clears, draws the first quad of stream 0 and reads the pixel.
    DWORD Drawn(UINT x, UINT y)
    {
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
        EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
        return Pixel(ReadTarget(), x, y);
    }
};

// Each transform changed alone between two draws reaches the second: the
// world, view and projection through the transform block, the texture
// matrix through the fixed-function block.
TEST_F(StateShadowQuads, EachTransformChangedAloneReachesTheNextDraw)
{
    IDirect3DVertexBuffer9* buffer = MakeQuads(m_pDevice, {0xFF00FF00});
    ASSERT_NE(nullptr, buffer);
    m_pDevice->SetStreamSource(0, buffer, 0, sizeof(WorldVertex));
    const D3DMATRIX identity = Translation(0.f, 0.f);
    const D3DMATRIX moved = Translation(0.5f, -0.5f);
    for (D3DTRANSFORMSTATETYPE transform : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) {
        SCOPED_TRACE(transform);
        EXPECT_EQ(0xFF00FF00u, Drawn(24, 24));
        m_pDevice->SetTransform(transform, &moved);
        EXPECT_EQ(0xFF00FF00u, Drawn(40, 40)) << "moved to the bottom right quarter";
        EXPECT_EQ(0xFF000000u, Drawn(24, 24));
        m_pDevice->SetTransform(transform, &identity);
        EXPECT_EQ(0xFF00FF00u, Drawn(24, 24)) << "moved back";
    }

    // A texture of a red and a blue texel; the texture matrix moves u by half.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
    static_cast<DWORD*>(locked.pBits)[0] = 0xFFFF0000;
    static_cast<DWORD*>(locked.pBits)[1] = 0xFF0000FF;
    texture->UnlockRect(0);
    m_pDevice->SetTexture(0, texture);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_pDevice->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    EXPECT_EQ(0xFFFF0000u, Drawn(20, 24)) << "the left texel";
    D3DMATRIX shift = identity;
    shift._31 = 0.5f; // u += 0.5 (a two-component set is transformed as (u, v, 1, 0))
    m_pDevice->SetTransform(D3DTS_TEXTURE0, &shift);
    EXPECT_EQ(0xFF0000FFu, Drawn(20, 24)) << "the texture matrix did not reach the draw";
    m_pDevice->SetTransform(D3DTS_TEXTURE0, &identity);
    EXPECT_EQ(0xFFFF0000u, Drawn(20, 24));

    m_pDevice->SetTexture(0, nullptr);
    texture->Release();
    m_pDevice->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
}

// A stream source changed alone (another buffer, another offset, none)
// reaches the next draw, which re-applies the vertex attributes only.
TEST_F(StateShadowQuads, StreamSourceChangedAloneReachesTheNextDraw)
{
    IDirect3DVertexBuffer9* greenAndRed = MakeQuads(m_pDevice, {0xFF00FF00, 0xFFFF0000});
    IDirect3DVertexBuffer9* blue = MakeQuads(m_pDevice, {0xFF0000FF});
    ASSERT_TRUE(greenAndRed && blue);
    const UINT stride = sizeof(WorldVertex);
    const struct {
        IDirect3DVertexBuffer9* buffer;
        UINT offset;
        DWORD expected;
    } steps[] = {
        {greenAndRed, 0, 0xFF00FF00},
        {greenAndRed, 4 * stride, 0xFFFF0000},
        {blue, 0, 0xFF0000FF},
        {nullptr, 0, 0xFF000000},
        {greenAndRed, 0, 0xFF00FF00},
        {blue, 0, 0xFF0000FF},
        {greenAndRed, 4 * stride, 0xFFFF0000},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        m_pDevice->SetStreamSource(0, steps[i].buffer, steps[i].offset, stride);
        EXPECT_EQ(steps[i].expected, Drawn(24, 24));
    }
    m_pDevice->SetStreamSource(0, nullptr, 0, 0);
    greenAndRed->Release();
    blue->Release();
}

// The vertex format set to another and back around a draw (as a mesh's
// format, then its material's, are set before each draw) keeps the set-up;
// one changed for good reaches the draw.
TEST_F(StateShadowQuads, VertexFormatSetAndSetBackKeepsTheSetUp)
{
    IDirect3DVertexBuffer9* buffer = MakeQuads(m_pDevice, {0xFF00FF00});
    ASSERT_NE(nullptr, buffer);
    m_pDevice->SetStreamSource(0, buffer, 0, sizeof(WorldVertex));
    EXPECT_EQ(0xFF00FF00u, Drawn(24, 24));

    // The same layout without the colour: the fixed-function colour is white.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* positionOnly = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexDeclaration(elements, &positionOnly));
    m_pDevice->SetVertexDeclaration(positionOnly);
    m_pDevice->SetFVF(kWorldFVF);
    m_pDevice->SetFVF(D3DFVF_XYZ);
    m_pDevice->SetFVF(kWorldFVF);
    const unsigned long long before = QmD3D9GetGLCallCount(m_pDevice);
    EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
    EXPECT_EQ(1u, QmD3D9GetGLCallCount(m_pDevice) - before) << "a format set back was set up again";
    EXPECT_EQ(0xFF00FF00u, Pixel(ReadTarget(), 24, 24));

    m_pDevice->SetVertexDeclaration(positionOnly);
    EXPECT_EQ(0xFFFFFFFFu, Drawn(24, 24)) << "a declaration changed for good did not reach the draw";
    m_pDevice->SetFVF(kWorldFVF);
    EXPECT_EQ(0xFF00FF00u, Drawn(24, 24));

    positionOnly->Release();
    m_pDevice->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
}

} // namespace
