// Held draws: the device hands its draws and their constants to GL in
// bursts. Every draw must still reach GL with its own constants, and what
// reads or refills the data of a held draw, another device's work and a
// reset must all come after it.
#include "D3D9TestDevice.h"

#include <cstring>
#include <string>
#include <vector>

using d3d9test::ColorNear;

namespace {

// The target as a grid of 16 x 16 cells of 4 x 4 pixels.
constexpr int kCells = 16;
constexpr int kCellPixels = 4;

// A unit quad scaled by c0.zw and moved to c0.xy in clip space, in the pixel
// shader's colour c0. Both register blocks have `registers` registers: a
// draw sends the whole of each block its program reads.
std::string CellVertexShader(int registers)
{
    return "#version 330 core\nlayout(std140) uniform QmVSConstants { vec4 c[" + std::to_string(registers) +
           "]; } vsc;\nlayout(location = 0) in vec4 qm_in_POSITION0;\nvoid main() {\n"
           "    gl_Position = vec4(vsc.c[0].xy + qm_in_POSITION0.xy * vsc.c[0].zw, 0.5, 1.0);\n}\n";
}
std::string CellPixelShader(int registers)
{
    return "#version 330 core\nlayout(std140) uniform QmPSConstants { vec4 c[" + std::to_string(registers) +
           "]; } psc;\nlayout(location = 0) out vec4 qm_out_COLOR0;\nvoid main() { qm_out_COLOR0 = psc.c[0]; }\n";
}

const float kUnitQuad[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};

// What one device needs to draw cells.
class CellDrawing {
public:
    CellDrawing(IDirect3DDevice9* device, int registers)
        : m_pDevice(device)
    {
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        EXPECT_EQ(D3D_OK, device->CreateVertexDeclaration(elements, &m_pDeclaration));
        EXPECT_EQ(D3D_OK, device->CreateVertexBuffer(sizeof(kUnitQuad), 0, 0, D3DPOOL_MANAGED, &m_pQuad, nullptr));
        Fill(kUnitQuad, 0);
        m_pVertexShader = d3d9test::MakeVertexShader(device, CellVertexShader(registers));
        m_pPixelShader = d3d9test::MakePixelShader(device, CellPixelShader(registers));
        Bind();
    }
    ~CellDrawing()
    {
        m_pDevice->SetStreamSource(0, nullptr, 0, 0);
        m_pDevice->SetVertexDeclaration(nullptr);
        m_pDevice->SetVertexShader(nullptr);
        m_pDevice->SetPixelShader(nullptr);
        m_pQuad->Release();
        m_pDeclaration->Release();
        m_pVertexShader->Release();
        m_pPixelShader->Release();
    }
    CellDrawing(const CellDrawing&) = delete;
    CellDrawing& operator=(const CellDrawing&) = delete;

    // The bindings again (after a reset).
    void Bind()
    {
        m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_pDevice->SetVertexDeclaration(m_pDeclaration);
        m_pDevice->SetStreamSource(0, m_pQuad, 0, 12);
        m_pDevice->SetVertexShader(m_pVertexShader);
        m_pDevice->SetPixelShader(m_pPixelShader);
    }
    // The quad's vertices rewritten (whole, or with the old store discarded).
    void Fill(const float* vertices, DWORD flags)
    {
        void* p = nullptr;
        ASSERT_EQ(D3D_OK, m_pQuad->Lock(0, 0, &p, flags));
        std::memcpy(p, vertices, sizeof(kUnitQuad));
        m_pQuad->Unlock();
    }
    void Draw(int x, int y, D3DCOLOR color)
    {
        const float place[4] = {-1.f + 2.f * x / kCells, 1.f - 2.f * y / kCells, 2.f / kCells, -2.f / kCells};
        const float rgba[4] = {((color >> 16) & 0xFF) / 255.f, ((color >> 8) & 0xFF) / 255.f, (color & 0xFF) / 255.f,
                               1.f};
        m_pDevice->SetVertexShaderConstantF(0, place, 1);
        m_pDevice->SetPixelShaderConstantF(0, rgba, 1);
        ASSERT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
    }

private:
    IDirect3DDevice9* m_pDevice;
    IDirect3DVertexDeclaration9* m_pDeclaration = nullptr;
    IDirect3DVertexBuffer9* m_pQuad = nullptr;
    IDirect3DVertexShader9* m_pVertexShader = nullptr;
    IDirect3DPixelShader9* m_pPixelShader = nullptr;
};

// A cell's colour in a round of draws: no two alike.
D3DCOLOR CellColor(int x, int y, int round) { return D3DCOLOR_XRGB(x * 16 + 8, y * 16 + 8, round * 32 + 16); }

class HeldDraws : public d3d9test::DeviceTest {
protected:
    DWORD Cell(const std::vector<DWORD>& pixels, int x, int y) const
    {
        return Pixel(pixels, x * kCellPixels + kCellPixels / 2, y * kCellPixels + kCellPixels / 2);
    }
};

class HeldDrawsOfBlocks : public HeldDraws, public ::testing::WithParamInterface<int> { };

// Eight rounds over every cell: thousands of draws, each with constants of
// its own, more than the device holds at once by count (small blocks) or
// by bytes (whole register files). Read back before the scene ends.
TEST_P(HeldDrawsOfBlocks, EveryDrawGetsItsOwnConstants)
{
    CellDrawing cells(m_pDevice, GetParam());
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
    ASSERT_EQ(D3D_OK, m_pDevice->BeginScene());
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round)
        for (int y = 0; y < kCells; ++y)
            for (int x = 0; x < kCells; ++x)
                cells.Draw(x, y, CellColor(x, y, round));
    const auto pixels = ReadTarget();
    for (int y = 0; y < kCells; ++y)
        for (int x = 0; x < kCells; ++x)
            ASSERT_TRUE(ColorNear(CellColor(x, y, kRounds - 1), Cell(pixels, x, y), 1)) << "cell " << x << ", " << y;
    EXPECT_EQ(D3D_OK, m_pDevice->EndScene());
}

INSTANTIATE_TEST_SUITE_P(Registers, HeldDrawsOfBlocks, ::testing::Values(1, 224));

// A vertex buffer refilled after a held draw, in place or into a fresh
// store: the held draw keeps the old vertices, the next draw has the new.
TEST_F(HeldDraws, ABufferRefilledAfterAHeldDrawKeepsItsOldVerticesForIt)
{
    for (const DWORD flags : {DWORD(0), DWORD(D3DLOCK_DISCARD)}) {
        CellDrawing cells(m_pDevice, 1);
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
        ASSERT_EQ(D3D_OK, m_pDevice->BeginScene());
        cells.Draw(0, 0, 0xFFFF0000);
        float moved[std::size(kUnitQuad)];
        for (size_t i = 0; i < std::size(kUnitQuad); ++i)
            moved[i] = kUnitQuad[i] + (i % 3 == 0 ? 1.f : 0.f); // one cell to the right
        cells.Fill(moved, flags);
        cells.Draw(0, 0, 0xFF00FF00);
        ASSERT_EQ(D3D_OK, m_pDevice->EndScene());
        const auto pixels = ReadTarget();
        EXPECT_EQ(0xFFFF0000u, Cell(pixels, 0, 0)) << "lock flags " << flags;
        EXPECT_EQ(0xFF00FF00u, Cell(pixels, 1, 0)) << "lock flags " << flags;
    }
}

// Draws held by one device stay in its context while another device draws,
// and a device released with draws held leaves the others working.
TEST_F(HeldDraws, EachDeviceKeepsItsOwnDraws)
{
    auto params = DefaultParams();
    IDirect3DDevice9* other = nullptr;
    ASSERT_EQ(D3D_OK,
              m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &other));
    {
        CellDrawing mine(m_pDevice, 1);
        CellDrawing theirs(other, 1);
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
        other->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
        m_pDevice->BeginScene();
        other->BeginScene();
        mine.Draw(0, 0, 0xFFFF0000);
        theirs.Draw(1, 0, 0xFF00FF00);
        mine.Draw(2, 0, 0xFF0000FF);
        theirs.Draw(3, 0, 0xFFFFFF00);
        const D3DCOLOR black = 0xFF000000;
        const std::vector<DWORD> expected[2] = {{0xFFFF0000, black, 0xFF0000FF, black},
                                                {black, 0xFF00FF00, black, 0xFFFFFF00}};
        IDirect3DDevice9* devices[2] = {m_pDevice, other};
        for (int d = 0; d < 2; ++d) {
            const auto pixels = ReadTarget(devices[d]);
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(expected[d][x], Cell(pixels, x, 0)) << "device " << d << ", cell " << x;
        }
        // The other device goes with a draw still held.
        theirs.Draw(4, 0, 0xFFFFFF00);
    }
    EXPECT_EQ(0u, other->Release());
    CellDrawing mine(m_pDevice, 1);
    mine.Draw(3, 0, 0xFFFFFFFF);
    m_pDevice->EndScene();
    const auto pixels = ReadTarget();
    EXPECT_EQ(0xFFFFFFFFu, Cell(pixels, 3, 0));
}

// A reset with draws held: they are issued to the old targets first, and
// the device draws on after it.
TEST_F(HeldDraws, AResetWithDrawsHeldDrawsOnAfterIt)
{
    CellDrawing cells(m_pDevice, 1);
    m_pDevice->BeginScene();
    cells.Draw(0, 0, 0xFFFF0000);
    m_pDevice->EndScene();
    cells.Draw(1, 0, 0xFFFF0000); // held: no scene ends
    auto params = DefaultParams();
    ASSERT_EQ(D3D_OK, m_pDevice->Reset(&params));
    cells.Bind();
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
    ASSERT_EQ(D3D_OK, m_pDevice->BeginScene());
    cells.Draw(2, 0, 0xFF00FF00);
    ASSERT_EQ(D3D_OK, m_pDevice->EndScene());
    const auto pixels = ReadTarget();
    EXPECT_EQ(0xFF000000u, Cell(pixels, 1, 0));
    EXPECT_EQ(0xFF00FF00u, Cell(pixels, 2, 0));
}

} // namespace
