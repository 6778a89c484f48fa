// Shader halves paired with fixed-function halves, and indexed draws.
#include "D3D9TestDevice.h"

#include "ShaderCode.h"

#include <string>
#include <utility>
#include <vector>

using d3d9test::ColorNear;

namespace {

class MixedPipeline : public d3d9test::DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
        m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
    }
};

TEST_F(MixedPipeline, ShaderVertexHalfFeedsTheTextureStages)
{
    const char vertexText[] = R"(#version 330 core
layout(location = 0) in vec4 qm_in_POSITION0;
out vec4 qm_v_COLOR0;
void main() {
    gl_Position = vec4(qm_in_POSITION0.xy, 0.5, 1.0);
    qm_v_COLOR0 = vec4(0.0, 1.0, 0.0, 1.0);
}
)";
    const auto blob = ShaderCode::Build(D3DVS_VERSION(1, 1), vertexText);
    IDirect3DVertexShader9* vs = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexShader(blob.data(), &vs));
    m_pDevice->SetVertexShader(vs);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    m_pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF808080);
    const float quad[] = {-1, 1, 0, 1, 1, 0, -1, -1, 0, 1, -1, 0};
    m_pDevice->SetFVF(D3DFVF_XYZ);
    ASSERT_EQ(D3D_OK, m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 12));
    EXPECT_TRUE(ColorNear(0xFF008000, Pixel(ReadTarget(), 20, 20), 2));
    m_pDevice->SetVertexShader(nullptr);
    vs->Release();
}

TEST_F(MixedPipeline, FixedVertexHalfFeedsAPixelShader)
{
    const char pixelText[] = R"(#version 330 core
in vec4 qm_v_COLOR0;
in vec4 qm_v_TEXCOORD0;
layout(location = 0) out vec4 qm_out_COLOR0;
void main() { qm_out_COLOR0 = vec4(qm_v_COLOR0.r, qm_v_TEXCOORD0.x, 0.0, 1.0); }
)";
    const auto blob = ShaderCode::Build(D3DPS_VERSION(2, 0), pixelText);
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreatePixelShader(blob.data(), &ps));
    m_pDevice->SetPixelShader(ps);
    const d3d9test::RhwVertex quad[4] = {{0, 0, 0.5f, 1, 0xFFFF0000, 0.5f, 0},
                                         {64, 0, 0.5f, 1, 0xFFFF0000, 0.5f, 0},
                                         {0, 64, 0.5f, 1, 0xFFFF0000, 0.5f, 0},
                                         {64, 64, 0.5f, 1, 0xFFFF0000, 0.5f, 0}};
    m_pDevice->SetFVF(d3d9test::kRhwFVF);
    ASSERT_EQ(D3D_OK, m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(d3d9test::RhwVertex)));
    EXPECT_TRUE(ColorNear(0xFFFF8000, Pixel(ReadTarget(), 20, 20), 2));
    m_pDevice->SetPixelShader(nullptr);
    ps->Release();
}

TEST_F(MixedPipeline, IndexedDrawsHonourBaseVertexStartIndexAndWidth)
{
    // Two rectangles in one buffer; the indices address the second through the base vertex.
    const d3d9test::RhwVertex vertices[8] = {{0, 0, 0.5f, 1, 0xFFFF0000, 0, 0},   {32, 0, 0.5f, 1, 0xFFFF0000, 0, 0},
                                             {0, 32, 0.5f, 1, 0xFFFF0000, 0, 0},  {32, 32, 0.5f, 1, 0xFFFF0000, 0, 0},
                                             {32, 32, 0.5f, 1, 0xFF0000FF, 0, 0}, {64, 32, 0.5f, 1, 0xFF0000FF, 0, 0},
                                             {32, 64, 0.5f, 1, 0xFF0000FF, 0, 0}, {64, 64, 0.5f, 1, 0xFF0000FF, 0, 0}};
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(sizeof(vertices), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                    d3d9test::kRhwFVF, D3DPOOL_DEFAULT, &vb, nullptr));
    void* data = nullptr;
    ASSERT_EQ(D3D_OK, vb->Lock(0, 0, &data, D3DLOCK_DISCARD));
    std::memcpy(data, vertices, sizeof(vertices));
    vb->Unlock();
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetFVF(d3d9test::kRhwFVF);
    m_pDevice->SetStreamSource(0, vb, 0, sizeof(d3d9test::RhwVertex));
    for (D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32}) {
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
        const UINT size = format == D3DFMT_INDEX16 ? 2 : 4;
        IDirect3DIndexBuffer9* ib = nullptr;
        ASSERT_EQ(D3D_OK, m_pDevice->CreateIndexBuffer(8 * size, 0, format, D3DPOOL_MANAGED, &ib, nullptr));
        const DWORD indices[8] = {9, 9, 0, 1, 2, 1, 3, 2}; // two unused, then the rectangle
        ASSERT_EQ(D3D_OK, ib->Lock(0, 0, &data, 0));
        for (int i = 0; i < 8; ++i) {
            if (size == 2)
                static_cast<WORD*>(data)[i] = static_cast<WORD>(indices[i]);
            else
                static_cast<DWORD*>(data)[i] = indices[i];
        }
        ib->Unlock();
        m_pDevice->SetIndices(ib);
        ASSERT_EQ(D3D_OK, m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 2, 2));
        const auto pixels = ReadTarget();
        EXPECT_EQ(0xFF000000u, Pixel(pixels, 10, 10)) << size;
        EXPECT_EQ(0xFF0000FFu, Pixel(pixels, 50, 50)) << size;
        m_pDevice->SetIndices(nullptr);
        ib->Release();
    }
    m_pDevice->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
}

TEST_F(MixedPipeline, StreamOffsetsPickSlicesOfOneWriteOnlyBuffer)
{
    // Two rectangles written by two locks of a write-only buffer, each drawn
    // from its slice through the stream offset, indexed and not.
    const d3d9test::RhwVertex vertices[8] = {{0, 0, 0.5f, 1, 0xFFFF0000, 0, 0},   {32, 0, 0.5f, 1, 0xFFFF0000, 0, 0},
                                             {0, 32, 0.5f, 1, 0xFFFF0000, 0, 0},  {32, 32, 0.5f, 1, 0xFFFF0000, 0, 0},
                                             {32, 32, 0.5f, 1, 0xFF0000FF, 0, 0}, {64, 32, 0.5f, 1, 0xFF0000FF, 0, 0},
                                             {32, 64, 0.5f, 1, 0xFF0000FF, 0, 0}, {64, 64, 0.5f, 1, 0xFF0000FF, 0, 0}};
    const UINT stride = sizeof(d3d9test::RhwVertex);
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(sizeof(vertices), D3DUSAGE_WRITEONLY, d3d9test::kRhwFVF,
                                                    D3DPOOL_DEFAULT, &vb, nullptr));
    for (UINT half = 0; half < 2; ++half) {
        void* data = nullptr;
        ASSERT_EQ(D3D_OK, vb->Lock(half * 4 * stride, 4 * stride, &data, 0));
        std::memcpy(data, &vertices[half * 4], 4 * stride);
        vb->Unlock();
    }
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(D3D_OK,
              m_pDevice->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr));
    void* data = nullptr;
    ASSERT_EQ(D3D_OK, ib->Lock(0, 0, &data, 0));
    const WORD indices[6] = {0, 1, 2, 1, 3, 2};
    std::memcpy(data, indices, sizeof(indices));
    ib->Unlock();
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetFVF(d3d9test::kRhwFVF);
    m_pDevice->SetIndices(ib);
    for (bool indexed : {true, false}) {
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
        for (UINT slice = 0; slice < 2; ++slice) {
            m_pDevice->SetStreamSource(0, vb, slice * 4 * stride, stride);
            if (indexed)
                ASSERT_EQ(D3D_OK, m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2));
            else
                ASSERT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
        }
        const auto pixels = ReadTarget();
        EXPECT_EQ(0xFFFF0000u, Pixel(pixels, 10, 10)) << indexed;
        EXPECT_EQ(0xFF0000FFu, Pixel(pixels, 50, 50)) << indexed;
        EXPECT_EQ(0xFF000000u, Pixel(pixels, 10, 50)) << indexed;
    }
    m_pDevice->SetIndices(nullptr);
    m_pDevice->SetStreamSource(0, nullptr, 0, 0);
    ib->Release();
    vb->Release();
}

TEST_F(MixedPipeline, DiscardLocksDrawWhatTheyWrite)
{
    // A buffer of three rectangle slots refilled as a particle system
    // refills it: DISCARD locks of all or part of it, a NOOVERWRITE lock
    // beside what a DISCARD wrote, and a DISCARD lock that does not start at
    // the buffer's start. After each step the slots drawn show what the locks
    // wrote, with and without a copy kept by the layer.
    enum Quadrant { TopLeft, TopRight, BottomLeft, BottomRight };
    struct Write {
        UINT slot;
        Quadrant where;
        D3DCOLOR color;
    };
    const struct Step {
        const char* name;
        UINT firstSlot, slots; // the locked range; 0 slots locks the whole buffer
        DWORD flags;
        std::vector<Write> writes;
        std::vector<UINT> drawn;
        std::vector<std::pair<Quadrant, D3DCOLOR>> expected;
    } steps[] = {
        {
            "whole discard",
            0,
            0,
            D3DLOCK_DISCARD,
            {{0, TopLeft, 0xFFFF0000}, {1, TopRight, 0xFF00FF00}, {2, BottomRight, 0xFF0000FF}},
            {0, 1, 2},
            {{TopLeft, 0xFFFF0000}, {TopRight, 0xFF00FF00}, {BottomRight, 0xFF0000FF}, {BottomLeft, 0xFF000000}},
        },
        {"discard of the first slot",
         0,
         1,
         D3DLOCK_DISCARD,
         {{0, BottomLeft, 0xFFFFFF00}},
         {0},
         {{BottomLeft, 0xFFFFFF00}, {TopLeft, 0xFF000000}, {TopRight, 0xFF000000}, {BottomRight, 0xFF000000}}},
        {"no-overwrite beside it",
         1,
         1,
         D3DLOCK_NOOVERWRITE,
         {{1, TopRight, 0xFFFFFFFF}},
         {0, 1},
         {{BottomLeft, 0xFFFFFF00}, {TopRight, 0xFFFFFFFF}, {TopLeft, 0xFF000000}, {BottomRight, 0xFF000000}}},
        {"discard of the last slot",
         2,
         1,
         D3DLOCK_DISCARD,
         {{2, TopLeft, 0xFF00FFFF}},
         {2},
         {{TopLeft, 0xFF00FFFF}, {TopRight, 0xFF000000}, {BottomLeft, 0xFF000000}, {BottomRight, 0xFF000000}}},
    };
    const UINT stride = sizeof(d3d9test::RhwVertex), slotBytes = 4 * stride;
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetFVF(d3d9test::kRhwFVF);
    for (DWORD usage : {DWORD(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY), DWORD(D3DUSAGE_DYNAMIC)}) {
        IDirect3DVertexBuffer9* vb = nullptr;
        ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(3 * slotBytes, usage, d3d9test::kRhwFVF, D3DPOOL_DEFAULT, &vb,
                                                        nullptr));
        m_pDevice->SetStreamSource(0, vb, 0, stride);
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.name) + (usage & D3DUSAGE_WRITEONLY ? ", write-only" : ", kept copy"));
            void* data = nullptr;
            ASSERT_EQ(D3D_OK, vb->Lock(step.firstSlot * slotBytes, step.slots * slotBytes, &data, step.flags));
            auto* locked = static_cast<d3d9test::RhwVertex*>(data);
            for (const Write& write : step.writes) {
                const float x = write.where == TopLeft || write.where == BottomLeft ? 0.f : 32.f;
                const float y = write.where == TopLeft || write.where == TopRight ? 0.f : 32.f;
                d3d9test::RhwVertex* quad = locked + (write.slot - step.firstSlot) * 4;
                for (int corner = 0; corner < 4; ++corner)
                    quad[corner] = {
                        x + (corner & 1 ? 32.f : 0.f), y + (corner & 2 ? 32.f : 0.f), 0.5f, 1.f, write.color, 0.f, 0.f};
            }
            ASSERT_EQ(D3D_OK, vb->Unlock());
            m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
            for (UINT slot : step.drawn)
                ASSERT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, slot * 4, 2));
            const auto pixels = ReadTarget();
            for (const auto& [where, color] : step.expected)
                EXPECT_EQ(color, Pixel(pixels, where == TopLeft || where == BottomLeft ? 16 : 48,
                                       where == TopLeft || where == TopRight ? 16 : 48))
                    << "quadrant " << where;
        }
        m_pDevice->SetStreamSource(0, nullptr, 0, 0);
        vb->Release();
    }
}

TEST_F(MixedPipeline, StreamOffsetsOfTwoStreamsPickTheirOwnVertices)
{
    // Positions in stream 0 behind 8 bytes of padding: a rectangle at the
    // top left, then one at the bottom right. Colours in stream 1: red,
    // green, blue, four each. Each case's offsets pick one rectangle and one
    // colour set however far apart the two streams' offsets are, with and
    // without a base vertex, indexed and not.
    struct Position {
        float x, y, z, rhw;
    };
    std::vector<unsigned char> positions(8 + 8 * sizeof(Position));
    const Position corners[8] = {{0, 0, 0.5f, 1},   {32, 0, 0.5f, 1},  {0, 32, 0.5f, 1},  {32, 32, 0.5f, 1},
                                 {32, 32, 0.5f, 1}, {64, 32, 0.5f, 1}, {32, 64, 0.5f, 1}, {64, 64, 0.5f, 1}};
    std::memcpy(positions.data() + 8, corners, sizeof(corners));
    const DWORD colors[12] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00,
                              0xFF00FF00, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
    IDirect3DVertexBuffer9* positionBuffer = nullptr;
    IDirect3DVertexBuffer9* colorBuffer = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(UINT(positions.size()), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                                                    &positionBuffer, nullptr));
    ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(sizeof(colors), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                                                    &colorBuffer, nullptr));
    void* data = nullptr;
    positionBuffer->Lock(0, 0, &data, 0);
    std::memcpy(data, positions.data(), positions.size());
    positionBuffer->Unlock();
    colorBuffer->Lock(0, 0, &data, 0);
    std::memcpy(data, colors, sizeof(colors));
    colorBuffer->Unlock();
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
                                          {1, 0, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexDeclaration(elements, &declaration));
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr));
    ib->Lock(0, 0, &data, 0);
    const WORD indices[6] = {0, 1, 2, 1, 3, 2};
    std::memcpy(data, indices, sizeof(indices));
    ib->Unlock();
    m_pDevice->SetVertexDeclaration(declaration);
    m_pDevice->SetIndices(ib);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);

    const UINT stride = sizeof(Position);
    struct Case {
        UINT positionVertex; // first vertex through the stream offset
        UINT colorVertex;
        INT baseVertex; // indexed draws only; the start vertex of the others
        bool bottomRight;
        DWORD color;
    };
    const Case cases[] = {
        {0, 0, 0, false, 0xFFFF0000}, {4, 0, 0, true, 0xFFFF0000}, {4, 8, 0, true, 0xFF0000FF},
        {0, 4, 0, false, 0xFF00FF00}, {0, 0, 4, true, 0xFF00FF00}, {4, 8, -4, false, 0xFF00FF00},
        {2, 6, 2, true, 0xFF0000FF},
    };
    for (const Case& c : cases) {
        for (bool indexed : {true, false}) {
            if (!indexed && c.baseVertex < 0)
                continue;
            m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
            m_pDevice->SetStreamSource(0, positionBuffer, 8 + c.positionVertex * stride, stride);
            m_pDevice->SetStreamSource(1, colorBuffer, c.colorVertex * 4, 4);
            if (indexed)
                ASSERT_EQ(D3D_OK, m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, c.baseVertex, 0, 4, 0, 2));
            else
                ASSERT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, UINT(c.baseVertex), 2));
            const auto pixels = ReadTarget();
            const UINT inside = c.bottomRight ? 50 : 10, outside = c.bottomRight ? 10 : 50;
            EXPECT_EQ(c.color, Pixel(pixels, inside, inside))
                << c.positionVertex << " " << c.colorVertex << " " << c.baseVertex << " " << indexed;
            EXPECT_EQ(0xFF000000u, Pixel(pixels, outside, outside))
                << c.positionVertex << " " << c.colorVertex << " " << c.baseVertex << " " << indexed;
        }
    }
    m_pDevice->SetIndices(nullptr);
    m_pDevice->SetStreamSource(0, nullptr, 0, 0);
    m_pDevice->SetStreamSource(1, nullptr, 0, 0);
    m_pDevice->SetVertexDeclaration(nullptr);
    declaration->Release();
    ib->Release();
    colorBuffer->Release();
    positionBuffer->Release();
}

} // namespace
