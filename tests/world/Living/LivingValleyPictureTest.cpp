// The living valley in the generated valley itself, drawn through the world
// scene headless on llvmpipe on the fixed-step clock: three shots, each framed
// twice one second apart with the camera held still (camera speed about 0),
// so that only what lives has changed between the two pictures. Over the lake
// the bats fly on and the boats rock; at the barn the fast wind pump turns and
// the vane swings; in the farmyard the fireflies drift and blink and the
// candle and the brazier show other frames of their flip-books. Every picture is compared with its
// reference in reference/, and the movement is checked on the pixels too.
//
// After an intended change of the pictures, rewrite the references with
//     QUELLMOOR_UPDATE_REFERENCES=1 ctest -R LivingValleyPicture
// and look at them before committing.
#include "MemoryStorage.h"
#include "ValleyWorld.h"

#include "Graphics/Material.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"

#include <string>
#include <vector>

namespace {

using namespace FirstPicture;

constexpr UINT kWidth = 640, kHeight = 360;
constexpr int kChannelTolerance = 24;
// The lake's reflection along the shore has differed by 3% between runs.
constexpr double kDifferingShare = 0.04;

class LivingValleyPictureTest : public ValleyWorldTest {
protected:
    LivingValleyPictureTest()
        : ValleyWorldTest(kWidth, kHeight)
    {
    }

    void SetUp() override
    {
        ValleyWorldTest::SetUp();
        if (!HasGeneratedValley())
            GTEST_SKIP() << "the generated valley is not among the resources";
        // The settings program's high quality: all fifteen bats and the foliage.
        m_World.m_Settings.Get("GraphicsQuality") = CSettingsValue(4);
        // Without sound: the sound schedule draws from the same random numbers
        // as the director, as soon as the sounds are ready, which moves the shots.
        m_World.m_Settings.Get("DisableSound") = CSettingsValue(1);
        ASSERT_TRUE(Load(m_World)) << "the valley did not load or has no shots";
    }

    void TearDown() override
    {
        m_World.ReleaseScene();
        ValleyWorldTest::TearDown();
    }

    // To the middle of a shot of camera, then the camera held still.
    void HoldShotOf(const std::string& camera)
    {
        ASSERT_TRUE(StepToShotOf(m_World, camera, 200)) << camera;
        StepFor(m_World, m_World.m_CameraControl.m_fShotDuration / 2);
        m_World.m_CameraControl.SetSpeed(0);
    }

    // A second of frames, each drawn as the renderer does (the living valley
    // steps in the drawing); the last one.
    Frame DrawSecond()
    {
        Frame frame;
        for (int i = 0; i < int(1 / kStep + 0.5f); ++i) {
            Step(m_World);
            frame = Draw(m_World);
        }
        return frame;
    }

    void ExpectReference(const Frame& frame, const std::string& name) const
    {
        EXPECT_EQ(CheckReference(frame, std::string(QUELLMOOR_LIVING_VALLEY_REFERENCES) + "/" + name + ".png",
                                 QUELLMOOR_LIVING_VALLEY_OUTPUT, name, kChannelTolerance, kDifferingShare),
                  "");
    }

    // Where a world point lands in the frame; false when behind the camera or outside.
    bool ToScreen(const D3DXVECTOR3& point, int* x, int* y) const
    {
        const Camera& camera = *m_World.m_pMainScene->m_pCurrentCamera;
        const D3DXMATRIX viewProjection = camera.m_mView * camera.m_mProjection;
        D3DXVECTOR4 clip;
        D3DXVec3Transform(&clip, &point, &viewProjection);
        if (clip.w <= 0)
            return false;
        *x = int((clip.x / clip.w + 1) * 0.5f * float(kWidth));
        *y = int((1 - clip.y / clip.w) * 0.5f * float(kHeight));
        return *x >= 0 && *y >= 0 && *x < int(kWidth) && *y < int(kHeight);
    }

    float Distance(const D3DXVECTOR3& point) const
    {
        const D3DXVECTOR3 d = point - *m_World.m_pMainScene->m_pCurrentCamera->GetPosition();
        return D3DXVec3Length(&d);
    }

    // Pixels of the square of side 2 * radius + 1 around (x, y) that differ between a and b.
    static int Differing(const Frame& a, const Frame& b, int x, int y, int radius)
    {
        int count = 0;
        for (int v = y - radius; v <= y + radius; ++v)
            for (int u = x - radius; u <= x + radius; ++u)
                if (u >= 0 && v >= 0 && u < int(kWidth) && v < int(kHeight) &&
                    (a.At(unsigned(u), unsigned(v)) & 0xFFFFFF) != (b.At(unsigned(u), unsigned(v)) & 0xFFFFFF))
                    ++count;
        return count;
    }

    GeomObject& Find(const std::string& name) const
    {
        GeomObject* object = m_World.m_pMainScene->FindGeomObject(name);
        EXPECT_NE(object, nullptr) << name;
        return *object;
    }

    CQuellmoor m_World{"/TESTINGMODE=3,10,5"};
};

TEST_F(LivingValleyPictureTest, OverTheLakeTheBatsFlyOnAndTheBoatsRock)
{
    CLogMark mark;
    // The flock's area (its tuning keys) is centred over the lake's water and
    // flies above it, lower than the mills' hubs.
    const BoidArea& flock = *m_World.m_Bats.m_pFlock;
    const GeomObject& water = *m_World.m_Water.m_pWaterObject; // "Water01", out of the scene
    const D3DXVECTOR3 lakeMin = water.GetBoundingBoxMin(false), lakeMax = water.GetBoundingBoxMax(false);
    EXPECT_NEAR(flock.m_vAreaPosition.x, (lakeMin.x + lakeMax.x) / 2, 5);
    EXPECT_NEAR(flock.m_vAreaPosition.y, (lakeMin.y + lakeMax.y) / 2, 5);
    EXPECT_LE(flock.m_vAreaDimension.x, lakeMax.x - lakeMin.x);
    EXPECT_LE(flock.m_vAreaDimension.y, lakeMax.y - lakeMin.y);
    EXPECT_GT(flock.m_vAreaPosition.z - flock.m_vAreaDimension.z / 2, lakeMax.z + 1);
    EXPECT_LT(flock.m_vAreaPosition.z + flock.m_vAreaDimension.z / 2, lakeMax.z + 15);

    HoldShotOf("Camera_07_01");
    const Frame first = DrawSecond();
    const std::vector<std::unique_ptr<Boid>>& bats = m_World.m_Bats.m_pFlock->m_Boids;
    ASSERT_EQ(bats.size(), 15u);
    std::vector<D3DXVECTOR3> before;
    for (const auto& bat : bats)
        before.push_back(bat->m_vPosition);
    const D3DXMATRIX boatBefore = Find("Boat01").m_mWorld;

    const Frame second = DrawSecond();
    ExpectReference(first, "lake-1");
    ExpectReference(second, "lake-2");

    // Every bat flew on; the near ones on the picture show where they are now.
    int shown = 0;
    for (size_t i = 0; i < bats.size(); ++i) {
        const D3DXVECTOR3 moved = bats[i]->m_vPosition - before[i];
        EXPECT_GT(D3DXVec3Length(&moved), 2.0f) << "bat " << i;
        int x = 0, y = 0;
        if (Distance(bats[i]->m_vPosition) < 40 && ToScreen(bats[i]->m_vPosition, &x, &y))
            shown += Differing(first, second, x, y, 1) > 0;
    }
    EXPECT_GE(shown, 3) << "bats drawn over the lake";
    // The boat rocks on its noise, within its few hundredths of a radian.
    const D3DXMATRIX& boatAfter = Find("Boat01").m_mWorld;
    float change = 0;
    for (int i = 0; i < 16; ++i)
        change = std::max(change, std::fabs(boatAfter.m[i / 4][i % 4] - boatBefore.m[i / 4][i % 4]));
    EXPECT_GT(change, 1e-4f);
    EXPECT_LT(change, 0.1f);
    EXPECT_EQ(mark.Text().find("rror"), std::string::npos) << mark.Text();
}

TEST_F(LivingValleyPictureTest, AtTheBarnTheWindPumpTurnsAndTheVanesSwing)
{
    CLogMark mark;
    HoldShotOf("Camera_06_02");
    const Frame first = DrawSecond();
    GeomObject& pump = Find("Rotor05");
    const D3DXMATRIX pumpBefore = pump.m_mWorld;
    GeomObject& vane = Find("Sarai_fan01");
    const D3DXMATRIX vaneBefore = vane.m_mWorld;

    const Frame second = DrawSecond();
    ExpectReference(first, "barn-1");
    ExpectReference(second, "barn-2");

    // The wind pump turned by its 62 degrees a second about its axle, and its wheel looks so.
    const float turn = std::atan2(pump.m_mWorld._23, pump.m_mWorld._22) - std::atan2(pumpBefore._23, pumpBefore._22);
    EXPECT_NEAR(std::fabs(std::remainder(turn, 2 * D3DX_PI)), 62 * D3DX_PI / 180, 0.02f);
    int x = 0, y = 0;
    ASSERT_TRUE(ToScreen(*pump.GetPosition(), &x, &y));
    EXPECT_GT(Differing(first, second, x, y, 20), 200);
    // The barn's vane swings on its noise about the vertical only.
    const float swing = std::atan2(vane.m_mWorld._12, vane.m_mWorld._11) - std::atan2(vaneBefore._12, vaneBefore._11);
    EXPECT_GT(std::fabs(swing), 1e-3f);
    EXPECT_NEAR(vane.m_mWorld._33, vaneBefore._33, 1e-4f);
    EXPECT_EQ(mark.Text().find("rror"), std::string::npos) << mark.Text();
}

TEST_F(LivingValleyPictureTest, InTheFarmyardTheFlamesFlickerAndTheFirefliesBlink)
{
    CLogMark mark;
    HoldShotOf("Camera_04_03");
    const Frame first = DrawSecond();
    const std::vector<const char*> flames = {"bb_Candle_flame01", "bb_Brazier_flame01"};
    std::vector<int> frameBefore;
    for (const char* name : flames)
        frameBefore.push_back(Find(name).m_Meshes.at(0)->m_pMaterial->m_Effect.m_DiffuseAlpha.GetFrameIndex());

    const Frame second = DrawSecond();
    ExpectReference(first, "farmyard-1");
    ExpectReference(second, "farmyard-2");

    // Each flame shows another frame of its flip-book; the brazier burns warm and flickers.
    for (size_t i = 0; i < flames.size(); ++i)
        EXPECT_NE(Find(flames[i]).m_Meshes.at(0)->m_pMaterial->m_Effect.m_DiffuseAlpha.GetFrameIndex(), frameBefore[i])
            << flames[i];
    int x = 0, y = 0;
    ASSERT_TRUE(ToScreen(*Find("bb_Brazier_flame01").GetPosition(), &x, &y));
    int warm = 0;
    for (int v = std::max(0, y - 12); v < std::min(int(kHeight), y + 12); ++v)
        for (int u = std::max(0, x - 12); u < std::min(int(kWidth), x + 12); ++u) {
            const Rgb c = ToRgb(second.At(unsigned(u), unsigned(v)));
            warm += c.r > 150 && c.r > c.b + 60;
        }
    EXPECT_GT(warm, 10) << "the brazier's warm fire";
    EXPECT_GT(Differing(first, second, x, y, 12), 10);

    // The fireflies over the meadow glow yellow-green and have moved and blinked.
    ASSERT_TRUE(ToScreen(*Find("Dummy_Firefly04").GetPosition(), &x, &y));
    int glowing = 0;
    for (int v = std::max(0, y - 60); v < std::min(int(kHeight), y + 60); ++v)
        for (int u = std::max(0, x - 100); u < std::min(int(kWidth), x + 100); ++u) {
            const Rgb c = ToRgb(second.At(unsigned(u), unsigned(v)));
            glowing += c.g > 90 && c.g > c.b + 30 && c.r > c.b;
        }
    EXPECT_GT(glowing, 6);
    EXPECT_GT(Differing(first, second, x, y, 60), 20);
    EXPECT_EQ(mark.Text().find("rror"), std::string::npos) << mark.Text();
}

} // namespace
