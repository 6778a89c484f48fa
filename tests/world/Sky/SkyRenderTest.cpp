// The night sky drawn headless through the world's own path: the scene's cameras
// (placed as the valley's are), the dome's two passes with the starry sky between
// them, the star effect and sprite, the generated catalogue. The pictures are
// compared with reference/; after an intended change rewrite them with
//     QUELLMOOR_UPDATE_REFERENCES=1 ctest -R world_sky_render
// and look at them before committing.
#include "SkyDome.h"
#include "SkyFixture.h"
#include "StarrySky.h"
#include "StarrySkySetup.h"

#include "AstronomicalClock.h"
#include "CelestialFrame.h"
#include "Graphics/DeviceStateManager.h"
#include "Scene/Camera.h"
#include "Scene/Scene.h"
#include "Utils/GlobalTimer.h"
#include "Utils/TuningControl/TuningControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {
using FirstPicture::Frame;
using FirstPicture::Rgb;

// 2022-08-01 01:35:25 taken as UTC: the testing mode's fixed moment.
const double FixedJulianDay = 2459792.566261574;

class SkyRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Environment.HasDevice());
        GlobalTimerKind = GlobalTimerFixedStep;
        GetGlobalTimer()->SetSpeed(0.04f);
        GetGlobalTimer()->SetTime(0);
    }

    void TearDown() override
    {
        GetSkyTimer()->SetSpeed(0);
        GetSkyTimer()->SetTime(0);
        m_pScene.reset();
        Camera::CurrentCamera = nullptr;
        GlobalTimerKind = GlobalTimerReal;
    }

    void Create(const SkyFixture::Options& options)
    {
        m_pScene = m_Environment.Load(SkyFixture::MakePack(options));
        StarrySkySetup::Setup(m_Sky, m_Tuning, *m_pScene);
        m_Dome.InitSkybox(m_pScene.get());
    }

    // One frame of the sky for the camera at a universal time, as a Julian day.
    Frame Draw(const char* cameraName, double julianDay)
    {
        GetSkyTimer()->SetTime(julianDay - FixedJulianDay);
        Camera* camera = m_pScene->FindCamera(cameraName);
        EXPECT_NE(camera, nullptr) << cameraName;
        m_pScene->m_pCurrentCamera = camera;
        m_pScene->Update();
        // The fixture's dome and sphere show their pictures unlit.
        CDeviceStateManager::Instance()->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
        if (m_SkyStates)
            m_SkyStates(*CDeviceStateManager::Instance());
        IDirect3DDevice9* device = m_Environment.Device();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
        device->BeginScene();
        m_bCovered = m_Sky.CoversSky();
        m_Dome.RenderSky(
            camera, [this] { m_Sky.Render(); }, m_bCovered);
        device->EndScene();
        GetGlobalTimer()->Update();
        return m_Environment.ReadBackBuffer();
    }

    const Star& Named(const char* name) const
    {
        for (const Star& star : m_Sky.GetStars())
            if (star.properName == name)
                return star;
        ADD_FAILURE() << name;
        return m_Sky.GetStars().at(0);
    }

    // Where a star lands on the screen of the current camera; false off screen.
    bool ScreenOf(const Star& star, D3DXVECTOR2* at) const
    {
        const Camera& camera = *Camera::CurrentCamera;
        const D3DXMATRIX toClip = m_Sky.GetSkyMatrix() * camera.m_mView * camera.m_mProjection;
        D3DXVECTOR4 clip;
        D3DXVec3Transform(&clip, &star.position, &toClip);
        if (clip.w <= 0)
            return false;
        at->x = (clip.x / clip.w + 1) * 0.5f * SkyFixture::Width;
        at->y = (1 - clip.y / clip.w) * 0.5f * SkyFixture::Height;
        return at->x >= 2 && at->y >= 2 && at->x < SkyFixture::Width - 2 && at->y < SkyFixture::Height - 2;
    }

    // The brightest pixel near a star.
    static Rgb Brightest(const Frame& frame, const D3DXVECTOR2& at)
    {
        Rgb best{0, 0, 0};
        for (int y = int(at.y) - 2; y <= int(at.y) + 2; y++)
            for (int x = int(at.x) - 2; x <= int(at.x) + 2; x++) {
                const Rgb c = FirstPicture::ToRgb(frame.At(unsigned(x), unsigned(y)));
                if (c.r + c.g + c.b > best.r + best.g + best.b)
                    best = c;
            }
        return best;
    }

    SkyFixture::Environment m_Environment;
    std::unique_ptr<Scene> m_pScene;
    TuningControl m_Tuning;
    CStarrySky m_Sky;
    CSkyDome m_Dome;
    // Device states for the sky, set after the scene's own pass.
    std::function<void(CDeviceStateManager&)> m_SkyStates;
    // Whether the last frame's sky covered its dome.
    bool m_bCovered = false;
};

int Sum(const Rgb& c) { return c.r + c.g + c.b; }

// As the valley's cameras see the world (z up, north -X, east +Y), east is on the
// left when facing south: Orion's Betelgeuse (east of Rigel and Bellatrix) stands left
// of them, Aldebaran (further west) right of it, and the stars keep their colours from
// blue-white to orange-red.
TEST_F(SkyRenderTest, OrionFacingSouthIsNotMirrored)
{
    Create({});
    // 2022-01-15 at 04:00 UT, 21:00 the evening before at the place.
    const Frame frame = Draw("CameraSouth", 2459594.5 + 4.0 / 24);
    SkyFixture::ExpectMatchesReference(frame, "sky-south-orion");
    D3DXVECTOR2 betelgeuse(0, 0), rigel(0, 0), aldebaran(0, 0), bellatrix(0, 0);
    ASSERT_TRUE(ScreenOf(Named("Betelgeuse"), &betelgeuse));
    ASSERT_TRUE(ScreenOf(Named("Rigel"), &rigel));
    ASSERT_TRUE(ScreenOf(Named("Aldebaran"), &aldebaran));
    ASSERT_TRUE(ScreenOf(Named("Bellatrix"), &bellatrix));
    EXPECT_LT(betelgeuse.x, rigel.x);
    EXPECT_LT(betelgeuse.x, bellatrix.x);
    EXPECT_GT(aldebaran.x, betelgeuse.x);
    // Betelgeuse above Rigel: Orion stands upright as it crosses the south.
    EXPECT_LT(betelgeuse.y, rigel.y);

    const Rgb red = Brightest(frame, betelgeuse);
    const Rgb blue = Brightest(frame, rigel);
    EXPECT_GT(red.r, red.b + 40) << red.r << " " << red.g << " " << red.b;
    EXPECT_GT(blue.b, blue.r + 15) << blue.r << " " << blue.g << " " << blue.b;
    // Brightness by magnitude: the first-magnitude stars outshine a fifth-magnitude one.
    const Star* faint = nullptr;
    D3DXVECTOR2 faintAt(0, 0);
    for (const Star& star : m_Sky.GetStars())
        if (star.apparentMagnitude > 5.5f && star.apparentMagnitude < 6 && ScreenOf(star, &faintAt)) {
            faint = &star;
            break;
        }
    ASSERT_NE(faint, nullptr);
    EXPECT_GT(Sum(blue), Sum(Brightest(frame, faintAt)) + 60);
}

// The effect twinkles each star by its own two phases: the same sky a frame later has
// some stars brighter and some dimmer.
TEST_F(SkyRenderTest, StarsTwinkleInPlace)
{
    Create({});
    const double moment = 2459793.5 + 4.0 / 24;
    const Frame before = Draw("CameraNorth", moment);
    // Half a second of twinkle at ten times the shipped speed.
    m_Tuning.SetValue("StarrySky.Stars.TwinkleSpeed", 10);
    m_Sky.Update(0.5f);
    const Frame after = Draw("CameraNorth", moment);
    int brighter = 0, dimmer = 0;
    for (size_t i = 0; i < before.pixels.size(); i++) {
        const int a = Sum(FirstPicture::ToRgb(before.pixels[i])), b = Sum(FirstPicture::ToRgb(after.pixels[i]));
        brighter += b > a + 30;
        dimmer += a > b + 30;
    }
    EXPECT_GT(brighter, 50);
    EXPECT_GT(dimmer, 50);
}

// Through one night the sky turns about the celestial pole, which stands at the
// latitude's height above the north horizon; facing north the stars go round it
// counter-clockwise, a quarter turn in six sidereal hours.
TEST_F(SkyRenderTest, TheNorthernSkyTurnsAboutThePoleThroughTheNight)
{
    Create({});
    // 2022-08-02 at 04:00 and 10:00 UT: 21:00 and 03:00 at the place.
    const double evening = 2459793.5 + 4.0 / 24;
    const Frame first = Draw("CameraNorth", evening);
    SkyFixture::ExpectMatchesReference(first, "sky-north-2100");
    D3DXVECTOR2 polaris1(0, 0), dubhe1(0, 0);
    ASSERT_TRUE(ScreenOf(Named("Polaris"), &polaris1));
    ASSERT_TRUE(ScreenOf(Named("Dubhe"), &dubhe1));
    const Frame second = Draw("CameraNorth", evening + 6.0 / 24);
    SkyFixture::ExpectMatchesReference(second, "sky-north-0300");
    D3DXVECTOR2 polaris2(0, 0), dubhe2(0, 0);
    ASSERT_TRUE(ScreenOf(Named("Polaris"), &polaris2));
    ASSERT_TRUE(ScreenOf(Named("Dubhe"), &dubhe2));

    // Polaris stays within a degree of the picture's centre (the camera looks at the pole).
    const float centre = SkyFixture::Width / 2.0f;
    for (const D3DXVECTOR2& p : {polaris1, polaris2}) {
        EXPECT_NEAR(p.x, centre, 8);
        EXPECT_NEAR(p.y, centre, 8);
    }
    // Drawn over the dark sky (a sum of 48) at both times.
    EXPECT_GT(Sum(Brightest(first, polaris1)), 150);
    EXPECT_GT(Sum(Brightest(second, polaris2)), 150);
    EXPECT_GT(Sum(Brightest(first, dubhe1)), 150);
    EXPECT_GT(Sum(Brightest(second, dubhe2)), 150);
    // Counter-clockwise on the screen (y grows downwards) by 90.25 degrees.
    const float angle1 = std::atan2(-(dubhe1.y - polaris1.y), dubhe1.x - polaris1.x);
    const float angle2 = std::atan2(-(dubhe2.y - polaris2.y), dubhe2.x - polaris2.x);
    float turn = (angle2 - angle1) / 0.017453292f;
    if (turn < -180)
        turn += 360;
    if (turn > 180)
        turn -= 360;
    EXPECT_NEAR(turn, 90.25f, 2);

    // The dome glows at the horizon and covers the stars there; overhead it is clear.
    const Rgb horizon = FirstPicture::MeanAround(first, int(centre), SkyFixture::Height - 3, 2);
    EXPECT_GT(horizon.b, 50);
    EXPECT_GT(horizon.b, horizon.r);
}

// The Milky Way sphere turns with the stars: its band lies along the galactic equator
// among them, and it replaces the dome's first pass.
TEST_F(SkyRenderTest, TheMilkyWayLiesAmongItsStars)
{
    Create({.space = true});
    // 2022-08-02 at 06:00 UT, 23:00 at the place: the summer Milky Way overhead.
    const Frame frame = Draw("CameraZenith", 2459793.5 + 6.0 / 24);
    SkyFixture::ExpectMatchesReference(frame, "sky-zenith-milky-way");
    int inBand = 0, outside = 0;
    double bandBlue = 0, outsideBlue = 0;
    for (int ra = 0; ra < 360; ra += 4)
        for (int dec = -60; dec <= 88; dec += 4) {
            Star point;
            float hourAngle, declination;
            ApplyEarthRotation(ra, dec, 0, &hourAngle, &declination);
            point.position = CelestialDirection(declination, hourAngle) * StarSphereRadius;
            D3DXVECTOR2 at(0, 0);
            if (!ScreenOf(point, &at) || at.x < 8 || at.y < 8 || at.x > SkyFixture::Width - 8 ||
                at.y > SkyFixture::Height - 8)
                continue;
            const double b = std::fabs(SkyFixture::GalacticLatitude(ra, dec));
            const int blue = FirstPicture::MeanAround(frame, int(at.x), int(at.y), 4).b;
            if (b < 4) {
                inBand++;
                bandBlue += blue;
            } else if (b > 30) {
                outside++;
                outsideBlue += blue;
            }
        }
    ASSERT_GT(inBand, 10);
    ASSERT_GT(outside, 10);
    EXPECT_GT(bandBlue / inBand, outsideBlue / outside + 25);
}

// A space sphere that paints the whole sky hides the dome's first pass and the sphere
// before it: the sky leaves them out and not a pixel changes. Under an alpha test that
// could leave pixels out it draws them all.
TEST_F(SkyRenderTest, WhatTheLastSpaceSphereHidesIsLeftOutWithoutChangingThePicture)
{
    Create({.space = true, .twoSpaceLayers = true});
    ASSERT_EQ(m_Sky.GetSpaceObjects().size(), 2u);
    // Twinkling stars would differ between the two frames.
    m_Tuning.SetValue("StarrySky.Stars.Visible", 0);
    // Two frames of the same moment.
    GetGlobalTimer()->SetSpeed(0);
    const double moment = 2459793.5 + 6.0 / 24;
    m_SkyStates = [](CDeviceStateManager& states) {
        states.SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        states.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        states.SetRenderState(D3DRS_ALPHAREF, 0);
    };
    const Frame everything = Draw("CameraSouth", moment);
    EXPECT_FALSE(m_bCovered);
    m_SkyStates = [](CDeviceStateManager& states) { states.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS); };
    const Frame lastSphere = Draw("CameraSouth", moment);
    EXPECT_TRUE(m_bCovered);
    EXPECT_EQ(m_Sky.FirstShownSpaceObject(), 1u);
    m_SkyStates = nullptr;
    ASSERT_EQ(everything.pixels.size(), lastSphere.pixels.size());
    int differing = 0;
    for (size_t i = 0; i < everything.pixels.size(); i++)
        differing += (everything.pixels[i] & 0xFFFFFF) != (lastSphere.pixels[i] & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
    // The Milky Way, not the dome's colours of the first sphere, fills the picture.
    m_Tuning.SetValue("StarrySky.Space.Visible", 0);
    const Frame domeOnly = Draw("CameraSouth", moment);
    int changedBySpace = 0;
    for (size_t i = 0; i < domeOnly.pixels.size(); i++)
        changedBySpace += (domeOnly.pixels[i] & 0xFFFFFF) != (lastSphere.pixels[i] & 0xFFFFFF);
    EXPECT_GT(changedBySpace, int(domeOnly.pixels.size() / 2));
}
} // namespace
