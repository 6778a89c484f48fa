// The generated catalogue's star field drawn on a headless device through the sky
// matrix of the scene's place: stars land where the sky frame puts them, turn about
// the pole through the night, and keep their colours.
#include "D3D9TestDevice.h"
#include "SkyFrame.h"
#include "StarCatalogue.h"
#include "StarField.h"

#include <d3dx9math.h>
#include <d3dx9tex.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace {
const float Latitude = 37.0105552673f;
const float Longitude = -110.2427749634f;
const UINT Size = 256;

class StarRenderTest : public d3d9test::DeviceTest {
protected:
    static D3DPRESENT_PARAMETERS DefaultParams() { return d3d9test::WindowedParams(Size, Size); }

    void SetUp() override
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(nullptr, m_pD3D);
        m_Params = DefaultParams();
        ASSERT_EQ(D3D_OK, m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                               &m_Params, &m_pDevice));
        std::ifstream in(QUELLMOOR_STARS_BIN, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        m_Stars = StarCatalogue::Parse(bytes.data(), bytes.size());
        ASSERT_FALSE(m_Stars.empty());
    }

    // Draws the stars to magnitude 4 as seen from the origin towards a direction of the
    // scene, and gives the matrix that carries a star's sphere position to the screen.
    std::vector<DWORD> Draw(double julianDay, const D3DXVECTOR3& lookAt, D3DXMATRIX* toScreen)
    {
        StarFieldTuning tuning;
        tuning.minVisibleMagnitude = 4;
        tuning.minVisibleScale = 4;
        tuning.maxVisibleScale = 10;
        const StarFieldMesh mesh = StarField::Build(m_Stars, tuning);
        const D3DXMATRIX world = SkyFrame::SkyRotation(julianDay, Latitude, Longitude);
        const D3DXVECTOR3 eye(0, 0, 0);
        const D3DXVECTOR3 up(0, 0, 1);
        D3DXMATRIX view;
        D3DXMatrixLookAtLH(&view, &eye, &lookAt, &up);
        D3DXMATRIX projection;
        D3DXMatrixPerspectiveFovLH(&projection, 60 * 0.017453292f, 1, 1000, 1000000);
        m_pDevice->SetTransform(D3DTS_WORLD, &world);
        m_pDevice->SetTransform(D3DTS_VIEW, &view);
        m_pDevice->SetTransform(D3DTS_PROJECTION, &projection);
        m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
        m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_pDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
        m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1, 0);
        m_pDevice->BeginScene();
        m_pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2);
        m_pDevice->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(mesh.vertices.size()),
                                          static_cast<UINT>(mesh.starCount * 2), mesh.indices.data(), D3DFMT_INDEX32,
                                          mesh.vertices.data(), sizeof(StarVertex));
        m_pDevice->EndScene();
        *toScreen = world * view * projection;
        return ReadTarget();
    }

    // Keeps the picture beside the test for a look by eye.
    void Save(const char* name)
    {
        IDirect3DSurface9* target = nullptr;
        ASSERT_EQ(D3D_OK, m_pDevice->GetRenderTarget(0, &target));
        EXPECT_EQ(D3D_OK, D3DXSaveSurfaceToFileA(name, D3DXIFF_PNG, target, nullptr, nullptr));
        target->Release();
    }

    const Star& Named(const char* name)
    {
        for (const Star& star : m_Stars)
            if (star.properName == name)
                return star;
        ADD_FAILURE() << name;
        return m_Stars[0];
    }

    // The pixel a star lands on.
    bool ScreenOf(const Star& star, const D3DXMATRIX& toScreen, int* x, int* y)
    {
        D3DXVECTOR4 clip;
        D3DXVec3Transform(&clip, &star.position, &toScreen);
        if (clip.w <= 0)
            return false;
        *x = static_cast<int>((clip.x / clip.w + 1) * 0.5f * Size);
        *y = static_cast<int>((1 - clip.y / clip.w) * 0.5f * Size);
        return *x >= 0 && *y >= 0 && *x < static_cast<int>(Size) && *y < static_cast<int>(Size);
    }

    std::vector<Star> m_Stars;
};

int Red(DWORD c) { return (c >> 16) & 0xff; }
int Blue(DWORD c) { return c & 0xff; }

TEST_F(StarRenderTest, TheNorthernSkyTurnsAboutThePoleThroughTheNight)
{
    // 2022-08-01 at 04:00 and 10:00 UT (21:00 and 03:00 at the place), looking at the pole.
    const D3DXVECTOR3 pole(-std::cos(Latitude * 0.017453292f), 0, std::sin(Latitude * 0.017453292f));
    const double evening = 2459792.5 + 4.0 / 24;
    const double night = evening + 6.0 / 24;
    D3DXMATRIX first;
    D3DXMATRIX second;
    const std::vector<DWORD> a = Draw(evening, pole, &first);
    Save("stars-pole-2100.png");
    const std::vector<DWORD> b = Draw(night, pole, &second);
    Save("stars-pole-0300.png");

    const Star& polaris = Named("Polaris");
    const Star& dubhe = Named("Dubhe");
    int px, py, x1, y1, x2, y2;
    ASSERT_TRUE(ScreenOf(polaris, first, &px, &py));
    ASSERT_TRUE(ScreenOf(dubhe, first, &x1, &y1));
    ASSERT_TRUE(ScreenOf(dubhe, second, &x2, &y2));
    // Polaris stays within a few pixels of the centre; drawn at both times.
    EXPECT_NEAR(px, Size / 2, 4);
    EXPECT_NEAR(py, Size / 2, 4);
    EXPECT_GT(Red(Pixel(a, px, py)), 100);
    ASSERT_TRUE(ScreenOf(polaris, second, &px, &py));
    EXPECT_GT(Red(Pixel(b, px, py)), 100);
    // Dubhe is drawn where the sky frame puts it at either time, and has turned about
    // the pole by six hours of sidereal time (90.25 degrees).
    EXPECT_GT(Red(Pixel(a, x1, y1)), 100);
    EXPECT_GT(Red(Pixel(b, x2, y2)), 100);
    const float c = Size / 2.0f;
    const float angle1 = std::atan2(y1 - c, x1 - c);
    const float angle2 = std::atan2(y2 - c, x2 - c);
    float turn = std::fabs(angle2 - angle1) / 0.017453292f;
    if (turn > 180)
        turn = 360 - turn;
    EXPECT_NEAR(turn, 90.25f, 4);
    EXPECT_NE(a, b);
}

TEST_F(StarRenderTest, OrionShowsBlueWhiteAndOrangeRedStars)
{
    // 2022-01-15 at 04:00 UT (21:00 at the place): Orion high in the south (+X).
    const double julianDay = 2459594.5 + 4.0 / 24;
    const D3DXVECTOR3 south(std::cos(40 * 0.017453292f), 0, std::sin(40 * 0.017453292f));
    D3DXMATRIX toScreen;
    const std::vector<DWORD> pixels = Draw(julianDay, south, &toScreen);
    Save("stars-orion.png");
    int x, y;
    ASSERT_TRUE(ScreenOf(Named("Betelgeuse"), toScreen, &x, &y));
    const DWORD betelgeuse = Pixel(pixels, x, y);
    EXPECT_GT(Red(betelgeuse), Blue(betelgeuse) + 60);
    ASSERT_TRUE(ScreenOf(Named("Rigel"), toScreen, &x, &y));
    const DWORD rigel = Pixel(pixels, x, y);
    EXPECT_GT(Blue(rigel), Red(rigel) + 20);
}
} // namespace
