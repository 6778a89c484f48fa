// The lake of the generated valley drawn through the world scene, from two
// of its cameras at the lowest and the highest graphics quality (water
// quality mode 1: pictures of the back buffer's size; mode 2: the tuning
// file's 1024 x 1024 pictures), and compared with the reference images in
// reference/ under a tolerance. With the camera held still, the ripples and
// the moon's glint move between two frames, and so does the first mill's
// rotor shadow on the meadow.
//
// After an intended change of the pictures, rewrite the references with
//     QUELLMOOR_UPDATE_REFERENCES=1 ctest -R LakeValley
// and look at them before committing. On a mismatch the frame and a
// difference image go to lake-valley-output/ of the build folder.
#include "ValleyWorld.h"

#include "ProjectionShadow.h"
#include "Scene/GeomObject.h"
#include "Utils/GlobalTimer.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using namespace FirstPicture;

constexpr UINT kWidth = 480, kHeight = 270;
constexpr int kChannelTolerance = 24;
constexpr double kDifferingShare = 0.02;

// Two views over the water, with a band of rows that shows only water.
struct LakeView {
    const char* camera;
    unsigned waterTop, waterBottom;
};
// Low among the boats towards the moon's glint, and along the south shore
// across the lake to the far bank and Mill_02.
const LakeView kViews[] = {{"Camera_07_01", 160, 265}, {"Camera_02_03", 150, 200}};

// The share of pixels of rows [top, bottom) whose colour moved by more than the tolerance.
double ChangedShare(const Frame& a, const Frame& b, unsigned top, unsigned bottom)
{
    unsigned changed = 0;
    for (unsigned y = top; y < bottom; ++y)
        for (unsigned x = 0; x < a.width; ++x) {
            const Rgb p = ToRgb(a.At(x, y)), q = ToRgb(b.At(x, y));
            changed += std::abs(p.r - q.r) > 12 || std::abs(p.g - q.g) > 12 || std::abs(p.b - q.b) > 12;
        }
    return double(changed) / double((bottom - top) * a.width);
}

class LakeValleyTest : public ValleyWorldTest {
protected:
    LakeValleyTest()
        : ValleyWorldTest(kWidth, kHeight)
    {
    }

    void LoadValley(CQuellmoor& world, int quality)
    {
        ASSERT_TRUE(HasGeneratedValley()) << "the renderer's resources lack the generated valley";
        world.m_Settings.Get("GraphicsQuality") = CSettingsValue(quality);
        ASSERT_TRUE(Load(world));
    }

    // To the middle of the camera's shot, and the camera held there.
    static void HoldShot(CQuellmoor& world, const std::string& camera)
    {
        ASSERT_TRUE(StepToShotOf(world, camera));
        StepFor(world, world.m_CameraControl.m_fShotDuration / 2);
        world.m_CameraControl.SetSpeed(0);
        Step(world);
    }

    // The frame after one more: the first frame after steps without drawing
    // lets the distance fog catch up.
    Frame DrawSettled(CQuellmoor& world) const
    {
        Draw(world);
        return Draw(world);
    }

    // The pixels of the rows from `top` down that the rotor shadows darken:
    // the frame drawn with them and without.
    std::vector<bool> ShadowMask(CQuellmoor& world, unsigned top) const
    {
        const Frame shaded = DrawSettled(world);
        world.m_pShadow1->m_bActive = world.m_pShadow2->m_bActive = false;
        const Frame plain = Draw(world);
        world.m_pShadow1->m_bActive = world.m_pShadow2->m_bActive = true;
        std::vector<bool> mask;
        for (size_t i = size_t(top) * shaded.width; i < shaded.pixels.size(); ++i) {
            const Rgb s = ToRgb(shaded.pixels[i]), p = ToRgb(plain.pixels[i]);
            mask.push_back(s.r + s.g + s.b + 9 < p.r + p.g + p.b);
        }
        return mask;
    }

    void CheckLake(int quality)
    {
        CQuellmoor world("/TESTINGMODE=3,10,5");
        LoadValley(world, quality);
        EXPECT_EQ(world.m_Water.m_iMode, quality >= 2 ? 2 : 1);
        for (const LakeView& view : kViews) {
            SCOPED_TRACE(view.camera);
            HoldShot(world, view.camera);
            const Frame frame = DrawSettled(world);
            const std::string name = std::string("lake-") + view.camera + "-quality" + std::to_string(quality);
            EXPECT_EQ(CheckReference(frame, std::string(QUELLMOOR_WATER_REFERENCES) + "/" + name + ".png",
                                     QUELLMOOR_LAKE_VALLEY_OUTPUT, name, kChannelTolerance, kDifferingShare),
                      "");
            // Half a second later the ripples and the glint have moved.
            StepFor(world, 0.5f);
            EXPECT_GT(ChangedShare(frame, DrawSettled(world), view.waterTop, view.waterBottom), 0.05);
            world.m_CameraControl.SetSpeed(1);
        }
        world.ReleaseScene();
    }
};

TEST_F(LakeValleyTest, LakeAtTheLowestQuality) { CheckLake(0); }
TEST_F(LakeValleyTest, LakeAtTheHighestQuality) { CheckLake(3); }

// The ground-fog layer tints the whole water, not the water triangle by
// triangle: lying in the water's own depth, the depth test let it through on
// some of the lake's triangles only and broke the mirror picture into blocks.
TEST_F(LakeValleyTest, GroundFogLiesEvenlyOverTheWater)
{
    CQuellmoor world("/TESTINGMODE=3,10,5");
    LoadValley(world, 0);
    const std::vector<GeomObject*> layers = world.m_WaterLayers;
    ASSERT_NE(std::find(layers.begin(), layers.end(), world.m_WaterSetup.m_pWaterFog), layers.end());
    HoldShot(world, "Camera_02_03");
    const LakeView& view = kViews[1];
    const Frame fogged = DrawSettled(world);
    world.m_WaterLayers.clear();
    const Frame water = Draw(world);
    world.m_WaterLayers = layers;
    unsigned untouched = 0;
    for (unsigned y = view.waterTop; y < view.waterBottom; ++y)
        for (unsigned x = 0; x < fogged.width; ++x)
            untouched += fogged.At(x, y) == water.At(x, y);
    // Measured: 4 % (the shore at the band's ends); with the layer in the
    // water's depth 57 %.
    EXPECT_LT(untouched, (view.waterBottom - view.waterTop) * fogged.width / 10);
    world.ReleaseScene();
}

// The mirror draws the ordered clouds together with its sky. The valley's list of
// what the lake mirrors names some of them as well ("cirrostratus.*",
// "Altostratus.*"), and those were drawn a second time over the first.
TEST_F(LakeValleyTest, TheMirrorDrawsEachCloudOnce)
{
    CQuellmoor world("/TESTINGMODE=3,10,5");
    LoadValley(world, 0);
    const std::vector<RenderQueueObjectPart*>& clouds = world.m_Clouds.m_Queue;
    ASSERT_FALSE(clouds.empty());
    const std::vector<RenderQueueObjectPart*>& listed = world.m_Water.m_AboveWaterParts;
    ASSERT_FALSE(listed.empty());
    for (RenderQueueObjectPart* cloud : clouds)
        EXPECT_EQ(std::count(listed.begin(), listed.end(), cloud), 0);
    for (const WaterObjectEntry& entry : world.m_Water.m_AboveWaterEntries)
        for (unsigned i = 0; i < entry.m_pObject->GetPartCount(); ++i)
            EXPECT_EQ(std::count(clouds.begin(), clouds.end(), entry.m_pObject->GetPart(i)), 0)
                << entry.m_pObject->m_sName;
    world.ReleaseScene();
}

TEST_F(LakeValleyTest, RotorShadowTurnsOnTheMeadow)
{
    CQuellmoor world("/TESTINGMODE=3,10,5");
    LoadValley(world, 3);
    ASSERT_TRUE(world.m_pShadow1 && world.m_pShadow1->m_bActive);
    ASSERT_TRUE(world.m_pShadow2 && world.m_pShadow2->m_bActive);
    // High over the south-west meadow: Mill_01's sails throw long shadows
    // under the low moon.
    HoldShot(world, "Camera_01_03");
    const unsigned meadow = 120; // the rows below the far bank
    const std::vector<bool> before = ShadowMask(world, meadow);
    StepFor(world, 6); // 15 degrees at 2.5 degrees a second
    const std::vector<bool> after = ShadowMask(world, meadow);
    size_t shaded = 0, moved = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        shaded += before[i];
        moved += before[i] != after[i];
    }
    EXPECT_GT(shaded, before.size() / 200) << "no rotor shadow in view";
    EXPECT_GT(moved, shaded / 5);
    world.ReleaseScene();
}

// The renderer's own size: the testing mode's first picture, 10 s into the
// first shot (Camera_02_03 along the south shore).
class LakeMirrorTest : public ValleyWorldTest {
protected:
    LakeMirrorTest()
        : ValleyWorldTest(1280, 720)
    {
    }
};

// The mirror's sky is the dome's all over. The dome draws at the far plane,
// where the mirror's clip plane could not be carried into clip space: it
// came out arbitrary and cut straight-edged holes into the mirrored sky, which
// showed as dark regions on the near half of the lake.
TEST_F(LakeMirrorTest, TheMirroredSkyHasNoHoles)
{
    CQuellmoor world("/TESTINGMODE=3,10,5");
    ASSERT_TRUE(HasGeneratedValley()) << "the renderer's resources lack the generated valley";
    ASSERT_TRUE(Load(world));
    StepFor(world, 10);
    Draw(world);
    IDirect3DTexture9* texture = world.m_Water.m_Reflection.GetTexture();
    IDirect3DSurface9* surface = nullptr;
    ASSERT_TRUE(texture && SUCCEEDED(texture->GetSurfaceLevel(0, &surface)));
    const Frame mirror = ReadSurface(m_pDevice, surface);
    surface->Release();
    // The mirror picture's top rows: the sky over the near half of the lake.
    // The dome is no darker there than r + g + b = 60; the holes showed the
    // target's clear colour (5, 10, 26).
    const unsigned rows = mirror.height * 3 / 10;
    unsigned dark = 0;
    for (unsigned y = 0; y < rows; ++y)
        for (unsigned x = 0; x < mirror.width; ++x) {
            const Rgb c = ToRgb(mirror.At(x, y));
            dark += c.r + c.g + c.b < 60;
        }
    // Measured: none; with the holes 17 %.
    EXPECT_LT(dark, rows * mirror.width / 100);
    world.ReleaseScene();
}

} // namespace
