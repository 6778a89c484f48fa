// The fixed-function pipeline: lighting, texturing, fog, culling, alpha test
// and the clip plane, rendered headless and read back.
#include "D3D9TestDevice.h"

#include <d3dx9math.h>

#include <cmath>

using d3d9test::ColorNear;

namespace {

// Field order must follow kLitFVF: position, normal, one pair of coordinates, 32 bytes in all.
struct LitVertex {
    float x, y, z, nx, ny, nz, u, v;
};
constexpr DWORD kLitFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

class FixedFunction : public d3d9test::DeviceTest {
protected:
    void SetUp() override
    {
        // The base makes the device that the calls below use, so it has to run first.
        DeviceTest::SetUp();
        D3DXMATRIX identity, projection;
        D3DXMatrixIdentity(&identity);
        // A 90 degree view with aspect 1 sees as far sideways as it looks deep: at depth 5 the
        // edges of the target lie at x and y = -5 and 5.
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2.f, 1.f, 1.f, 100.f);
        m_pDevice->SetTransform(D3DTS_WORLD, &identity);
        m_pDevice->SetTransform(D3DTS_VIEW, &identity);
        m_pDevice->SetTransform(D3DTS_PROJECTION, &projection);
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
    }

    // A 2x2 texture: red, green on top; blue, white below.
    IDirect3DTexture9* Checker()
    {
        // The caller owns the returned reference and must release it before TearDown counts the
        // device's.
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3D_OK, m_pDevice->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
        D3DLOCKED_RECT locked;
        EXPECT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
        auto* row0 = static_cast<DWORD*>(locked.pBits);
        // Row 1 starts Pitch bytes on, which may be more than the 8 bytes of two texels.
        auto* row1 = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + locked.Pitch);
        row0[0] = 0xFFFF0000;
        row0[1] = 0xFF00FF00;
        row1[0] = 0xFF0000FF;
        row1[1] = 0xFFFFFFFF;
        EXPECT_EQ(D3D_OK, texture->UnlockRect(0));
        return texture;
    }

    // A quad at depth 5 facing the camera, clockwise on screen; the default
    // one fills the screen.
    void DrawWall(float h = 6.f)
    {
        // The normals point along -Z, back at the camera in the origin. At h = 6 the wall reaches
        // past the visible 5, so pixel 8 shows x = -3.75 and u = 2.25 / 12 = 0.19, the left texel,
        // and pixel 56 shows u = 0.81, the right one.
        const LitVertex quad[4] = {{-h, h, 5.f, 0.f, 0.f, -1.f, 0.f, 0.f},
                                   {h, h, 5.f, 0.f, 0.f, -1.f, 1.f, 0.f},
                                   {-h, -h, 5.f, 0.f, 0.f, -1.f, 0.f, 1.f},
                                   {h, -h, 5.f, 0.f, 0.f, -1.f, 1.f, 1.f}};
        m_pDevice->SetFVF(kLitFVF);
        ASSERT_EQ(D3D_OK, m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(LitVertex)));
    }

    // Gives the wall half brightness: the light runs along +Z straight against its normal, so the
    // cosine is 1 and white light times the 0.5 diffuse gives 0.5, or 0x80. The zeroed ambient,
    // specular and emissive terms add nothing. Lighting itself is on by default.
    void LightTheWall()
    {
        D3DMATERIAL9 material{};
        material.Diffuse = {0.5f, 0.5f, 0.5f, 1.f};
        m_pDevice->SetMaterial(&material);
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1.f, 1.f, 1.f, 1.f};
        light.Direction = {0.f, 0.f, 1.f};
        m_pDevice->SetLight(0, &light);
        m_pDevice->LightEnable(0, TRUE);
    }
};

// Render states take a DWORD, and the float ones expect the float's bits: 10.f must go in as
// 0x41200000, while a plain conversion would pass 10.
DWORD FloatDword(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Linear fog reads start and end, the exponential modes read density; a case leaves the values it
// does not use at 0.
struct FogCase {
    const char* name;
    DWORD vertexMode;
    DWORD tableMode;
    float start, end, density;
};

TEST_F(FixedFunction, LitTexturedFoggedWallMatchesTheFormulas)
{
    // Each mode puts the wall (5 units away) half into the blue fog.
    const FogCase cases[] = {{"vertex linear", D3DFOG_LINEAR, D3DFOG_NONE, 0.f, 10.f, 0.f},
                             {"table linear", D3DFOG_NONE, D3DFOG_LINEAR, 0.f, 10.f, 0.f},
                             {"table exp", D3DFOG_NONE, D3DFOG_EXP, 0.f, 0.f, std::log(2.f) / 5.f},
                             {"vertex exp2", D3DFOG_EXP2, D3DFOG_NONE, 0.f, 0.f, std::sqrt(std::log(2.f)) / 5.f}};
    IDirect3DTexture9* texture = Checker();
    // The default stage 0 multiplies this texture by the lit vertex colour, which gives the
    // half-lit texel expected below.
    m_pDevice->SetTexture(0, texture);
    LightTheWall();
    m_pDevice->SetRenderState(D3DRS_FOGENABLE, TRUE);
    m_pDevice->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
    for (const FogCase& fog : cases) {
        SCOPED_TRACE(fog.name);
        // Without a clear, a draw that failed could pass on the picture of the case before it.
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
        // At distance 5 the share of wall colour is (10 - 5) / 10 for linear, exp(-ln 2) for exp,
        // and exp(-(sqrt(ln 2))^2) for exp2, each 0.5. Table fog must measure eye distance to
        // agree: the depth buffer holds about 0.81 here, which would leave the wall almost free of
        // fog. Both modes are set in each round so that none carries over.
        m_pDevice->SetRenderState(D3DRS_FOGVERTEXMODE, fog.vertexMode);
        m_pDevice->SetRenderState(D3DRS_FOGTABLEMODE, fog.tableMode);
        m_pDevice->SetRenderState(D3DRS_FOGSTART, FloatDword(fog.start));
        m_pDevice->SetRenderState(D3DRS_FOGEND, FloatDword(fog.end));
        m_pDevice->SetRenderState(D3DRS_FOGDENSITY, FloatDword(fog.density));
        DrawWall();
        const auto pixels = ReadTarget();
        // Half-lit texel, then half fog: 0.5 * (0.5 * texel) + 0.5 * blue.
        EXPECT_TRUE(ColorNear(0xFF400080, Pixel(pixels, 8, 8), 3));
        EXPECT_TRUE(ColorNear(0xFF004080, Pixel(pixels, 56, 8), 3));
        // A blue texel gives 0.25 + 0.5 = 0.75 in blue, 0xBF; the white texel below adds 0.25,
        // 0x40, in red and green.
        EXPECT_TRUE(ColorNear(0xFF0000BF, Pixel(pixels, 8, 56), 3));
        EXPECT_TRUE(ColorNear(0xFF4040BF, Pixel(pixels, 56, 56), 3));
    }
    // Unbound first, so that the device no longer refers to the texture when the test gives up its
    // own reference.
    m_pDevice->SetTexture(0, nullptr);
    texture->Release();
}

// Vertices without normals do not need the normal matrix; the next ones
// with normals get it as the world matrix stands, whatever moved in between.
TEST_F(FixedFunction, NormalsLightAfterDrawsWithoutThem)
{
    LightTheWall();
    const float unlit[4][3] = {{-6, 6, 5}, {6, 6, 5}, {-6, -6, 5}, {6, -6, 5}};
    D3DXMATRIX world;
    // The second round moves the world just before a draw that has no normals. That draw must not
    // use up the change, or the lit wall after it would get a stale normal matrix. A translation
    // leaves normals as they are, so both rounds expect the same grey.
    for (float shift : {0.f, 0.5f}) {
        SCOPED_TRACE(shift);
        D3DXMatrixTranslation(&world, shift, 0.f, 0.f);
        m_pDevice->SetTransform(D3DTS_WORLD, &world);
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
        m_pDevice->SetFVF(D3DFVF_XYZ);
        // The stride is one row of the array, three floats, to match a format of position alone.
        ASSERT_EQ(D3D_OK, m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, unlit, sizeof(unlit[0])));
        EXPECT_EQ(0xFF000000u, Pixel(ReadTarget(), 32, 32)) << "lit without normals: no diffuse light";
        // The wall lies at the same depth as the quad before it; the default less-or-equal depth
        // test lets it draw over without a clear.
        DrawWall();
        EXPECT_TRUE(ColorNear(0xFF808080, Pixel(ReadTarget(), 32, 32), 2)) << "the wall faces the light";
    }
}

TEST_F(FixedFunction, PointLightFallsOffWithDistanceAndAngle)
{
    D3DMATERIAL9 material{};
    material.Diffuse = {1.f, 1.f, 1.f, 1.f};
    m_pDevice->SetMaterial(&material);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = {1.f, 1.f, 1.f, 1.f};
    light.Position = {0.f, 0.f, 0.f};
    light.Range = 100.f;
    light.Attenuation1 = 0.4f; // 1 / (0.4 * 5) = 0.5 straight ahead
    // Lights 0 to 2 are never set, so this also checks that a light works at an index with gaps
    // below it.
    m_pDevice->SetLight(3, &light);
    m_pDevice->LightEnable(3, TRUE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // Shows the vertex light alone; no texture is bound.
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Lighting is per vertex: the big wall's corners are 9.85 away at a
    // slant (0.254 * 0.508); a small quad's are nearly straight ahead at 5.05.
    DrawWall();
    // A corner is sqrt(36 + 36 + 25) = 9.85 away: 1 / (0.4 * 9.85) = 0.254, times the cosine 5 /
    // 9.85 = 0.508, is 0.129, or 0x21. All four corners match, so the centre gets the same value;
    // light worked out per pixel would give about 0x80 there.
    EXPECT_TRUE(ColorNear(0xFF212121, Pixel(ReadTarget(), 32, 32), 3));
    // Half a unit at depth 5 is about 3 pixels to either side of the centre, enough to cover the
    // probe. Its corners give 0.495 * 0.990 = 0.490, or 0x7D.
    DrawWall(0.5f);
    EXPECT_TRUE(ColorNear(0xFF7D7D7D, Pixel(ReadTarget(), 32, 32), 3));
}

TEST_F(FixedFunction, CullModeKeepsClockwiseFaces)
{
    // The state names the winding to drop: D3DCULL_CCW removes counter-clockwise faces and keeps
    // clockwise ones.
    const struct Case {
        DWORD cull;
        bool clockwiseVisible, counterClockwiseVisible;
    } cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    for (const Case& c : cases) {
        // Depth is not cleared: the triangles return at the same 0.5, which the less-or-equal test
        // accepts.
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
        m_pDevice->SetRenderState(D3DRS_CULLMODE, c.cull);
        const d3d9test::RhwVertex clockwise[3] = {
            {0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {32, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {0, 32, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
        // From the bottom right corner up, then to the bottom left: the opposite turn to the first
        // triangle, with y growing downwards. It covers points where x + y is above 96, so (60,
        // 60) is well inside, and the two triangles do not overlap.
        const d3d9test::RhwVertex counterClockwise[3] = {{64, 64, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                                         {64, 32, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                                         {32, 64, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
        m_pDevice->SetFVF(d3d9test::kRhwFVF);
        m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(d3d9test::RhwVertex));
        m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counterClockwise, sizeof(d3d9test::RhwVertex));
        const auto pixels = ReadTarget();
        EXPECT_EQ(c.clockwiseVisible, Pixel(pixels, 4, 4) == 0xFFFFFFFF) << c.cull;
        EXPECT_EQ(c.counterClockwiseVisible, Pixel(pixels, 60, 60) == 0xFFFFFFFF) << c.cull;
    }
}

TEST_F(FixedFunction, AlphaTestDiscardsAndBlendingMixes)
{
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // The alpha test and the blend both read the stage's alpha, so it has to come from the vertex
    // colour.
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    m_pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    m_pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    m_pDevice->SetRenderState(D3DRS_ALPHAREF, 0x80);
    d3d9test::DrawRect(m_pDevice, 0, 0, 32, 64, 0x40FFFFFF); // alpha below the reference: gone
    // Must be off for the next rectangle: its alpha 0x80 is not greater than the reference 0x80,
    // so it would be discarded too.
    m_pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Red times 0x80 / 0xFF plus black times the rest gives 0x80 in the red channel.
    d3d9test::DrawRect(m_pDevice, 32, 0, 64, 64, 0x80FF0000);
    const auto pixels = ReadTarget();
    EXPECT_EQ(0xFF000000u, Pixel(pixels, 16, 16));
    // Blending changes the stored alpha as well, so both sides get the same alpha and just the
    // colours are compared.
    EXPECT_TRUE(ColorNear(0x80800000, (Pixel(pixels, 48, 16) & 0x00FFFFFF) | 0x80000000, 2));
}

TEST_F(FixedFunction, AlphaTestKeepsWhatEachCompareFunctionPasses)
{
    // Three strips with alpha below, at and above the reference, drawn under
    // each compare function in turn on one device.
    const DWORD alphas[3] = {0x40, 0x80, 0xC0};
    // The flags stand for alpha 0x40, 0x80 and 0xC0 against the reference 0x80. The middle one
    // tells the strict functions from those that include equality.
    const struct Case {
        DWORD func;
        bool kept[3];
    } cases[] = {{D3DCMP_NEVER, {false, false, false}},      {D3DCMP_LESS, {true, false, false}},
                 {D3DCMP_EQUAL, {false, true, false}},       {D3DCMP_LESSEQUAL, {true, true, false}},
                 {D3DCMP_GREATER, {false, false, true}},     {D3DCMP_NOTEQUAL, {true, false, true}},
                 {D3DCMP_GREATEREQUAL, {false, true, true}}, {D3DCMP_ALWAYS, {true, true, true}}};
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    m_pDevice->SetRenderState(D3DRS_ALPHAREF, 0x80);
    for (const Case& c : cases) {
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
        // Switched on again each round because the round ends with the test off; this also checks
        // that the function takes effect after such a switch.
        m_pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        m_pDevice->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        // Strips start at x = 0, 20 and 40 and are probed in their middles, 10, 30 and 50. White
        // on black makes a kept strip plain to see.
        for (int strip = 0; strip < 3; ++strip)
            d3d9test::DrawRect(m_pDevice, float(strip * 20), 0, float(strip * 20 + 20), 64,
                               (alphas[strip] << 24) | 0xFFFFFF);
        // The test switched off passes everything again.
        m_pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        // Alpha 0 would fail most of these functions, so white in the last four columns shows that
        // the switch really took effect.
        d3d9test::DrawRect(m_pDevice, 60, 0, 64, 64, 0x00FFFFFF);
        const auto pixels = ReadTarget();
        for (int strip = 0; strip < 3; ++strip)
            EXPECT_EQ(c.kept[strip], (Pixel(pixels, strip * 20 + 10, 32) & 0xFFFFFF) == 0xFFFFFF)
                << "function " << c.func << ", alpha " << alphas[strip];
        // Alpha is masked off: without blending the target stores the strip's own alpha, here 0.
        EXPECT_EQ(0xFFFFFFu, Pixel(pixels, 62, 32) & 0xFFFFFF) << "function " << c.func;
    }
}

TEST_F(FixedFunction, TextureStagesCombineArguments)
{
    // The texel is red and the diffuse colour 0x404040 with alpha 0x80. Modulate gives 0xFF * 0.25
    // = 0x40 and the 2X form 0x80; add clamps red at 0xFF; subtract gives 0xFF - 0x40 = 0xBF and
    // clamps the others at 0. The diffuse alpha blend weighs the texture by 0.502 and the factor
    // 0x123456 by 0.498, so red is 128 + 9 = 137, 0x89, and green is 52 * 0.498 = 26, 0x1A.
    const struct Case {
        DWORD op, arg1, arg2;
        DWORD expected;
    } cases[] = {
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF400000},
        {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFFFF4040},
        {D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFFBF0000},
        {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_TFACTOR, 0xFF123456},
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, 0x00FFFF},
        {D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TEXTURE, D3DTA_TFACTOR, 0xFF891A2B},
        {D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF800000},
    };
    IDirect3DTexture9* texture = Checker();
    m_pDevice->SetTexture(0, texture);
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF123456);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    for (const Case& c : cases) {
        m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
        m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
        d3d9test::DrawRect(m_pDevice, 0, 0, 64, 64, 0x80404040); // red texel on the left top
        const auto pixels = ReadTarget();
        // Colour alone is compared: the drawn alpha comes from the diffuse 0x80, and the alphas in
        // the table do not describe it.
        EXPECT_TRUE(ColorNear(c.expected & 0x00FFFFFF, Pixel(pixels, 8, 8) & 0x00FFFFFF, 2)) << c.op;
    }
    m_pDevice->SetTexture(0, nullptr);
    texture->Release();
}

// The blur draws with all eight stages, each reading its own coordinate set.
TEST_F(FixedFunction, EightStagesReadEightCoordinateSets)
{
    // Position with rhw, then eight pairs of floats, in the order D3DFVF_XYZRHW with D3DFVF_TEX8
    // lays them out.
    struct EightSetVertex {
        float x, y, z, rhw;
        float uv[8][2];
    };
    IDirect3DTexture9* white = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &white, nullptr));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, white->LockRect(0, &locked, nullptr, 0));
    *static_cast<DWORD*>(locked.pBits) = 0xFFFFFFFF;
    white->UnlockRect(0);
    IDirect3DTexture9* checker = Checker();
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Each stage multiplies its texture into the result so far. White leaves it unchanged, so the
    // final colour is what stage 7 reads from the checker. With no diffuse colour in the vertices,
    // stage 0 starts from white.
    for (DWORD stage = 0; stage < 8; ++stage) {
        m_pDevice->SetTexture(stage, stage == 7 ? static_cast<IDirect3DTexture9*>(checker) : white);
        m_pDevice->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
        m_pDevice->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
        m_pDevice->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        m_pDevice->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
    }
    // Sets 0-6 point at the checker's red texel, set 7 at its green one.
    EightSetVertex quad[4] = {{0, 0, 0.5f, 1, {}}, {64, 0, 0.5f, 1, {}}, {0, 64, 0.5f, 1, {}}, {64, 64, 0.5f, 1, {}}};
    for (EightSetVertex& vertex : quad) {
        for (int set = 0; set < 8; ++set) {
            // Coordinate 0.75 falls in the right column and 0.25 in the left, both in the top row.
            // If stage 7 read one of the other sets, the result would be red instead of green.
            vertex.uv[set][0] = set == 7 ? 0.75f : 0.25f;
            vertex.uv[set][1] = 0.25f;
        }
    }
    ASSERT_EQ(D3D_OK, m_pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX8));
    EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(EightSetVertex)));
    EXPECT_EQ(0xFF00FF00u, Pixel(ReadTarget(), 32, 32));
    // All eight stages hold a binding, so all eight are cleared before the textures are released.
    for (DWORD stage = 0; stage < 8; ++stage)
        m_pDevice->SetTexture(stage, nullptr);
    white->Release();
    checker->Release();
}

// Generated reflection vectors read the local-viewer and normalise-normals
// states whatever the lighting: environment maps sit on unlit objects.
TEST_F(FixedFunction, CubeReflectionsWithLightingOff)
{
    // Listed in the order of D3DCUBEMAP_FACES: +X, -X, +Y, -Y, +Z, -Z. The same index fills a face
    // and looks up its colour, and the six differ, so a pixel names the face it came from.
    const DWORD faceColors[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFFFFFF, 0xFFFF00FF};
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateCubeTexture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr));
    for (int face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(D3D_OK, cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr, 0));
        *static_cast<DWORD*>(locked.pBits) = faceColors[face];
        cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
    }
    m_pDevice->SetTexture(0, cube);
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // The generated vector replaces the vertex's own coordinates as the direction into the cube.
    m_pDevice->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);

    // A local viewer near the right edge of a wide view sees the wall reflect
    // the right (+X); an eye at infinity would see it reflect the -Z face.
    D3DXMATRIX wide;
    // At 120 degrees pixel 61 looks along x / z = 0.906 * 1.73 = 1.57, so the reflected vector is
    // about (7.85, 0, -5) and X is its largest part. In the 90 degree view x / z stays below 1 and
    // -Z would win.
    D3DXMatrixPerspectiveFovLH(&wide, D3DX_PI * 2.f / 3.f, 1.f, 1.f, 100.f);
    m_pDevice->SetTransform(D3DTS_PROJECTION, &wide);
    m_pDevice->SetRenderState(D3DRS_LOCALVIEWER, TRUE);
    // The default wall ends at x = 6, short of the 7.85 probed here.
    DrawWall(20.f);
    EXPECT_EQ(faceColors[D3DCUBEMAP_FACE_POSITIVE_X], Pixel(ReadTarget(), 61, 32));

    // A world scaled up shortens the normals; normalised they reflect -Z again.
    D3DXMATRIX projection, scale;
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2.f, 1.f, 1.f, 100.f);
    D3DXMatrixScaling(&scale, 2.f, 2.f, 2.f);
    m_pDevice->SetTransform(D3DTS_PROJECTION, &projection);
    m_pDevice->SetTransform(D3DTS_WORLD, &scale);
    m_pDevice->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    m_pDevice->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    DrawWall();
    EXPECT_EQ(faceColors[D3DCUBEMAP_FACE_NEGATIVE_Z], Pixel(ReadTarget(), 32, 32));

    m_pDevice->SetTexture(0, nullptr);
    cube->Release();
}

// Set-ups the stages cannot draw fail validation, so effects and the texture
// mixer fall back; the mixer's own set-ups pass.
TEST_F(FixedFunction, ValidateDeviceRefusesWhatTheStagesDoNotDraw)
{
    // The first two rows pass. The others each break one thing, in turn the colour operation, a
    // colour argument, the alpha operation and an alpha argument, and expect the error that names
    // it.
    const struct Case {
        DWORD stage1[6]; // colour op, arg1, arg2; alpha op, arg1, arg2
        HRESULT expected;
    } cases[] = {
        {{D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, 0, 0}, D3D_OK},
        {{D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, 0}, D3D_OK},
        {{D3DTOP_BUMPENVMAP, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, 0, 0}, D3DERR_UNSUPPORTEDCOLOROPERATION},
        {{D3DTOP_MODULATE, D3DTA_CONSTANT, D3DTA_CURRENT, D3DTOP_DISABLE, 0, 0}, D3DERR_UNSUPPORTEDCOLORARG},
        {{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_BUMPENVMAPLUMINANCE, D3DTA_TEXTURE, 0},
         D3DERR_UNSUPPORTEDALPHAOPERATION},
        {{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CONSTANT},
         D3DERR_UNSUPPORTEDALPHAARG},
    };
    // Stage 0 has to be active, since a disabled stage ends the chain before stage 1.
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    for (const Case& c : cases) {
        m_pDevice->SetTextureStageState(1, D3DTSS_COLOROP, c.stage1[0]);
        m_pDevice->SetTextureStageState(1, D3DTSS_COLORARG1, c.stage1[1]);
        m_pDevice->SetTextureStageState(1, D3DTSS_COLORARG2, c.stage1[2]);
        m_pDevice->SetTextureStageState(1, D3DTSS_ALPHAOP, c.stage1[3]);
        m_pDevice->SetTextureStageState(1, D3DTSS_ALPHAARG1, c.stage1[4]);
        m_pDevice->SetTextureStageState(1, D3DTSS_ALPHAARG2, c.stage1[5]);
        // Neither expected count is 7, so this shows that the call writes the count on failure as
        // well: 1 pass when accepted, 0 when refused.
        DWORD passes = 7;
        EXPECT_EQ(c.expected, m_pDevice->ValidateDevice(&passes)) << c.stage1[0] << " " << c.stage1[3];
        EXPECT_EQ(c.expected == D3D_OK ? 1u : 0u, passes);
    }
}

TEST_F(FixedFunction, ClipPlaneCutsInWorldSpace)
{
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    // The wall takes its colour from the constant factor, so white or black depends on clipping
    // alone.
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    // A point stays where a*x + b*y + c*z + d >= 0. Pixel 8 shows x = -3.75 and is cut; pixel 56
    // shows x = 3.75 and stays.
    const float plane[4] = {1.f, 0.f, 0.f, 0.f}; // keep x >= 0: the right half
    m_pDevice->SetClipPlane(0, plane);
    // Setting a plane does not switch it on; this state is a bit mask with one bit for each plane.
    m_pDevice->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
    DrawWall();
    const auto pixels = ReadTarget();
    EXPECT_EQ(0xFF000000u, Pixel(pixels, 8, 32));
    EXPECT_EQ(0xFFFFFFFFu, Pixel(pixels, 56, 32));
    // Switched off, the same draw covers the whole wall again.
    m_pDevice->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    // No clear is needed: the cut half holds no depth from the first draw, and the other half is
    // at equal depth.
    DrawWall();
    EXPECT_EQ(0xFFFFFFFFu, Pixel(ReadTarget(), 8, 32));
}

TEST_F(FixedFunction, FlatShadingTakesTheFirstVertexColour)
{
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    // Three different corner colours show which vertex was taken. OpenGL's default, the last
    // vertex, would give blue.
    const d3d9test::RhwVertex triangle[3] = {
        {0, 0, 0.5f, 1, 0xFFFF0000, 0, 0}, {64, 0, 0.5f, 1, 0xFF00FF00, 0, 0}, {0, 64, 0.5f, 1, 0xFF0000FF, 0, 0}};
    m_pDevice->SetFVF(d3d9test::kRhwFVF);
    m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(d3d9test::RhwVertex));
    const auto pixels = ReadTarget();
    // Smooth shading would mix about half red with green here, and with blue at the next probe, so
    // exact red rules it out.
    EXPECT_EQ(0xFFFF0000u, Pixel(pixels, 30, 2));
    EXPECT_EQ(0xFFFF0000u, Pixel(pixels, 2, 30));
}

} // namespace
