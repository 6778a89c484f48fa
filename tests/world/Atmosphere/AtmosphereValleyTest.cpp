// The air of the generated valley, drawn through the world scene headless on
// llvmpipe on the fixed-step clock: the far hills in their direction's fog
// looking north and south, the ground fog over the meadow, the cauldron's
// steam one and four seconds into a shot, and the clouds in their listed
// order. Each picture comes from a camera of the valley reached through the
// director, and is compared with reference/ (rewrite the references with
//     QUELLMOOR_UPDATE_REFERENCES=1 ctest -R AtmosphereValley
// and look at them before committing). Each test loads its own world, and
// ctest runs each in a process of its own: in one process the random draws of
// the tests before change which way the director runs a shot.
#include "MemoryStorage.h"
#include "TuningTestSupport.h"
#include "ValleyWorld.h"

#include "Atmosphere/SteamParticleRenderer.h"
#include "Graphics/EffectVariable.h"
#include "Graphics/Material.h"
#include "Graphics/Technique.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/GlobalTimer.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

using FirstPicture::Frame;
using FirstPicture::Rgb;

constexpr UINT kWidth = 640, kHeight = 360;
constexpr int kChannelTolerance = 24;
constexpr double kDifferingShare = 0.02;

int Brightness(const Rgb& c) { return c.r + c.g + c.b; }

// The mean brightness of a rectangle of the frame.
double MeanBrightness(const Frame& frame, unsigned x0, unsigned y0, unsigned x1, unsigned y1)
{
    double sum = 0;
    for (unsigned y = y0; y < y1; ++y)
        for (unsigned x = x0; x < x1; ++x)
            sum += Brightness(FirstPicture::ToRgb(frame.At(x, y)));
    return sum / double((x1 - x0) * (y1 - y0));
}

// Pixels with a channel apart by more than `tolerance`.
int DifferingPixels(const Frame& a, const Frame& b, int tolerance)
{
    int count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const Rgb p = FirstPicture::ToRgb(a.pixels[i]), q = FirstPicture::ToRgb(b.pixels[i]);
        count += std::abs(p.r - q.r) > tolerance || std::abs(p.g - q.g) > tolerance || std::abs(p.b - q.b) > tolerance;
    }
    return count;
}

class AtmosphereValleyTest : public ValleyWorldTest {
protected:
    AtmosphereValleyTest()
        : ValleyWorldTest(kWidth, kHeight)
    {
    }

    void SetUp() override
    {
        ValleyWorldTest::SetUp();
        if (!HasGeneratedValley())
            GTEST_SKIP() << "the generated valley is not among the resources";
        // Made on the test's device, as the renderer makes it once its device is up.
        m_pQuellmoor = std::make_unique<CQuellmoor>("/TESTINGMODE=3,10,5");
        CLogMark mark;
        ASSERT_TRUE(Load(World())) << "the valley did not load or has no shots";
        m_sLoadLog = mark.Text();
    }

    void TearDown() override
    {
        if (m_pQuellmoor)
            World().ReleaseScene();
        m_pQuellmoor.reset();
        ValleyWorldTest::TearDown();
    }

    // To `seconds` into the next shot of `camera`, and the frame there.
    Frame DrawShotOf(const char* camera, float seconds)
    {
        EXPECT_TRUE(StepToShotOf(World(), camera)) << camera;
        StepFor(World(), seconds);
        return DrawNow();
    }
    Frame DrawNow()
    {
        GetGlobalTimer()->Update();
        World().UpdateFrame();
        return Draw(World());
    }

    void ExpectMatchesReference(const Frame& frame, const std::string& name)
    {
        ASSERT_EQ(frame.width, kWidth);
        EXPECT_EQ(FirstPicture::CheckReference(frame,
                                               std::string(QUELLMOOR_VALLEY_AIR_REFERENCES) + "/" + name + ".png",
                                               QUELLMOOR_VALLEY_AIR_OUTPUT, name, kChannelTolerance, kDifferingShare),
                  "");
    }

    D3DXVECTOR2 ToScreen(const D3DXVECTOR3& point) const
    {
        const Camera& camera = *World().m_pMainScene->m_pCurrentCamera;
        const D3DXMATRIX viewProjection = camera.m_mView * camera.m_mProjection;
        D3DXVECTOR3 projected;
        D3DXVec3TransformCoord(&projected, &point, &viewProjection);
        return D3DXVECTOR2((projected.x + 1) * 0.5f * float(kWidth), (1 - projected.y) * 0.5f * float(kHeight));
    }

    // The fog colour the far hills' group gives them this frame.
    Rgb FarHillsFog() const
    {
        const GeomObject* hills = World().m_pMainScene->FindGeomObject("Panorama_far01");
        EXPECT_TRUE(hills && hills->m_FogColor.bEnabled);
        return hills ? FirstPicture::ToRgb(hills->m_FogColor.dwValue) : Rgb{0, 0, 0};
    }

    std::unique_ptr<CQuellmoor> m_pQuellmoor;
    CQuellmoor& World() const { return *m_pQuellmoor; }
    std::string m_sLoadLog;
};

TEST_F(AtmosphereValleyTest, EveryGroundFogMaterialDrawsWithItsFogVariant)
{
    // No material of the valley is left on the effect it had before.
    EXPECT_EQ(m_sLoadLog.find("FAILED to find suitable effect"), std::string::npos) << m_sLoadLog;
    // Every effect of the set, the water's included, takes the four fog vectors.
    EXPECT_EQ(m_sLoadLog.find("Can't find variable"), std::string::npos) << m_sLoadLog;
    int fogged = 0;
    for (Material* material : World().m_LayeredFog.m_Materials) {
        // The water's fog layer joins the set with an effect of its own.
        if (material->m_Effect.m_sEffectPattern.rfind("LayeredFog.", 0) != 0)
            continue;
        ++fogged;
        EXPECT_EQ(material->m_Effect.m_Effect.GetName().rfind("LayeredFog.", 0), 0u)
            << material->m_sName << " draws with " << material->m_Effect.m_Effect.GetName();
    }
    // The ground, the banks, the buildings, the boats, the trees' trunks ...
    EXPECT_GT(fogged, 15);
}

// The panes take the window rule's sky cube and the ground fog's texture, and
// draw with the effect made for that set, whose tunables the rule's keys reach.
TEST_F(AtmosphereValleyTest, TheWindowGlassMirrorsTheSkyInTheFog)
{
    Material* glass = World().m_pMainScene->FindMaterial("Window_glass");
    ASSERT_NE(glass, nullptr);
    ASSERT_NE(World().m_pEnvironmentCube, nullptr) << "the sky cube the window rule hands out";
    EXPECT_EQ(glass->m_Effect.m_Effect.GetName(), "LayeredFog.Window_Glass");
    EXPECT_TRUE(World().m_LayeredFog.m_Materials.count(glass));
    ASSERT_NE(glass->m_Effect.m_pTechnique, nullptr);
    SetTuning(World().m_Tuning, "Materials.Window.EnvironmentFactor", 0.3f);
    World().ApplyMaterialTuning();
    const auto params = glass->m_Effect.m_pTechnique->GetVariable("GlassParams");
    ASSERT_TRUE(params);
    EXPECT_FLOAT_EQ(params->GetVector().x, 1.0f);
    EXPECT_FLOAT_EQ(params->GetVector().y, 0.3f);
}

// Seen from the lane in front of the first house, its lit panes mirror the night sky: taking
// the mirror away darkens most of the glass. Panes wound to face into the house would be
// culled, and a glow painting an opaque pane over the glass would leave only its bars.
TEST_F(AtmosphereValleyTest, ThePanesOfAHouseAtNightMirrorTheSky)
{
    const Frame mirrored = DrawShotOf("Camera_04_03", 1);
    ExpectMatchesReference(mirrored, "valley-house-night");
    SetTuning(World().m_Tuning, "Materials.Window.EnvironmentFactor", 0);
    World().ApplyMaterialTuning();
    const Frame plain = Draw(World());
    FirstPicture::WritePng(std::string(QUELLMOOR_VALLEY_AIR_OUTPUT) + "/valley-house-night-no-mirror.png", plain);

    float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
    const D3DVIEWPORT9 viewport{0, 0, kWidth, kHeight, 0, 1};
    World()
        .m_pMainScene->FindGeomObject("House01_windows")
        ->GetScreenBounds(*World().m_pMainScene->m_pCurrentCamera, viewport, &x0, &y0, &x1, &y1);
    ASSERT_LT(x0, x1) << "the panes are off the screen";
    int inside = 0, outside = 0;
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = 0; x < kWidth; ++x) {
            const Rgb p = FirstPicture::ToRgb(mirrored.At(x, y)), q = FirstPicture::ToRgb(plain.At(x, y));
            if (Brightness(p) <= Brightness(q) + 6)
                continue;
            const bool onHouse = float(x) >= x0 - 1 && float(x) <= x1 + 1 && float(y) >= y0 - 1 && float(y) <= y1 + 1;
            ++(onHouse ? inside : outside);
        }
    std::printf("brighter with the mirror: %d on the panes, %d elsewhere; panes at %.0f,%.0f-%.0f,%.0f\n", inside,
                outside, x0, y0, x1, y1);
    // The two panes cover some 900 pixels.
    EXPECT_GT(inside, 300);
}

TEST_F(AtmosphereValleyTest, TheFarHillsTakeTheirDirectionsFogNorthAndSouth)
{
    // Beside Mill_02 on the north-east bank, looking north (heading near 180
    // degrees) and, in the next shot of the group, south (near 0).
    const Frame north = DrawShotOf("Camera_08_02", 2);
    const Rgb northFog = FarHillsFog();
    ExpectMatchesReference(north, "valley-north");
    const Frame south = DrawShotOf("Camera_08_03", 2);
    const Rgb southFog = FarHillsFog();
    ExpectMatchesReference(south, "valley-south");
    // The shipped keys make the north's far fog paler than the south's.
    EXPECT_GT(Brightness(northFog), Brightness(southFog) + 15)
        << northFog.r << " " << northFog.g << " " << northFog.b << " / " << southFog.r << " " << southFog.g << " "
        << southFog.b;
}

TEST_F(AtmosphereValleyTest, TheGroundFogVeilsTheMeadow)
{
    // At eye height on the south shore, across the water to the far bank.
    const Frame foggy = DrawShotOf("Camera_02_03", 2);
    ExpectMatchesReference(foggy, "valley-ground-fog");
    SetTuning(World().m_Tuning, "Fog.LayeredFog.Opacity", 0);
    World().ApplyLayeredFogTuning();
    const Frame clear = Draw(World());
    // The fog lies over the banks and the meadow below the horizon, not in the sky.
    const double fogBand = MeanBrightness(foggy, 0, 170, kWidth, 200),
                 clearBand = MeanBrightness(clear, 0, 170, kWidth, 200);
    EXPECT_GT(fogBand, clearBand + 15) << fogBand << " " << clearBand;
    EXPECT_NEAR(MeanBrightness(foggy, 0, 0, kWidth, 60), MeanBrightness(clear, 0, 0, kWidth, 60), 2);
}

TEST_F(AtmosphereValleyTest, TheCauldronsSteamRisesAndDrifts)
{
    const GeomObject* cauldron = World().m_pMainScene->FindGeomObject("Cauldron01");
    ASSERT_NE(cauldron, nullptr);
    // How much the steam brightens the air 2 m over the cauldron in this frame.
    auto steamOverCauldron = [&](const Frame& frame) {
        const D3DXVECTOR2 above = ToScreen(*cauldron->GetPosition() + D3DXVECTOR3(0, 0, 2.0f));
        const int x = int(above.x), y = int(above.y);
        EXPECT_TRUE(x > 20 && x < int(kWidth) - 20 && y > 20 && y < int(kHeight) - 20) << x << " " << y;
        std::map<std::string, std::unique_ptr<CSteamParticleRenderer>> steam;
        steam.swap(World().m_Steam.m_Renderers);
        const Frame without = Draw(World());
        steam.swap(World().m_Steam.m_Renderers);
        return Brightness(FirstPicture::MeanAround(frame, x, y, 4)) -
               Brightness(FirstPicture::MeanAround(without, x, y, 4));
    };
    // The farmyard: the cauldron beside a house, its steam against the hills.
    const Frame first = DrawShotOf("Camera_04_03", 1);
    ExpectMatchesReference(first, "valley-steam-1s");
    EXPECT_GT(steamOverCauldron(first), 20);
    StepFor(World(), 3);
    const Frame later = DrawNow();
    ExpectMatchesReference(later, "valley-steam-4s");
    EXPECT_GT(steamOverCauldron(later), 20);
}

TEST_F(AtmosphereValleyTest, TheCloudsOverlapInTheirListedOrder)
{
    // Looking north past Mill_02, where several cloud planes overlap.
    const Frame listed = DrawShotOf("Camera_08_02", 2);
    ExpectMatchesReference(listed, "valley-north");
    // Drawn the other way round the overlaps change: the picture pins the order.
    std::reverse(World().m_Clouds.m_Queue.begin(), World().m_Clouds.m_Queue.end());
    const Frame reversed = Draw(World());
    EXPECT_GT(DifferingPixels(listed, reversed, 4), 100);
}

} // namespace
