// The engine's first picture, end to end: the fixture pack (written by
// first_picture_pack at build time) is read from this program's resources
// through the main storage, its materials pick their effects from the
// embedded effect files, and the scene draws headless on llvmpipe on the
// fixed-step clock (0.04 s a frame). The frames are compared with the
// reference images in reference/ under a tolerance, and a few facts that need
// no reference are checked on the pixels themselves.
//
// After an intended change of the picture, rewrite the references with
//     QUELLMOOR_UPDATE_REFERENCES=1 ctest -R FirstPicture
// and look at them before committing. On a mismatch the test writes the
// frame and a difference image into first-picture-output/ of its build
// folder and names them in the failure message.
#include "FirstPictureScene.h"
#include "ImageCompare.h"
#include "SceneTestDevice.h"
#include "SceneTestSupport.h"

#include "Engine/Effect.h"
#include "Graphics/Material.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "Utils/GlobalTimer.h"
#include "Utils/Log.h"

#include <d3d9.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace FirstPicture;

constexpr float kStep = 0.04f;
// Steps to the mid-animation frame: one second, half way along the flight.
constexpr int kMidAnimationSteps = 25;
// A pixel differs when one colour channel is off by more than this; a frame
// matches while at most kDifferingShare of its pixels differ.
constexpr int kChannelTolerance = 24;
constexpr double kDifferingShare = 0.01;
constexpr D3DCOLOR kNightSky = 0xFF101828;

class FirstPictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        GlobalTimerKind = GlobalTimerFixedStep;
        GetGlobalTimer()->SetSpeed(kStep);
        s_pTestDevice = std::make_unique<SceneTestDevice>(kWidth, kHeight);
        s_pDevice = s_pTestDevice->Device();
    }

    static void TearDownTestSuite()
    {
        s_pTestDevice.reset();
        s_pDevice = nullptr;
        GlobalTimerKind = GlobalTimerReal;
    }

    void SetUp() override
    {
        ASSERT_NE(s_pDevice, nullptr) << "no headless device";
        GetGlobalTimer()->SetTime(0);
        m_uLogMark = MainLog.GetText().size();
        m_pScene = std::make_unique<Scene>();
        m_pScene->Load(kPackName, &m_Progress);
        ASSERT_NE(m_pScene->FindGeomObject("Ground"), nullptr) << NewLog();
        GeomObject* lantern = m_pScene->FindGeomObject("Lantern");
        ASSERT_NE(lantern, nullptr);
        lantern->StartAnimation(0, kLanternEndTime, 1.0f, -1, false, false, 0);
    }

    void TearDown() override { m_pScene.reset(); }

    std::string NewLog() const { return MainLog.GetText().substr(m_uLogMark); }

    void UseCamera(const char* name)
    {
        Camera* camera = m_pScene->FindCamera(name);
        ASSERT_NE(camera, nullptr) << name;
        m_pScene->m_pCurrentCamera = camera;
    }

    // One frame of the application: the scene's step draws its render queue.
    Frame DrawFrame()
    {
        s_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kNightSky, 1.0f, 0);
        s_pDevice->BeginScene();
        m_pScene->Update();
        s_pDevice->EndScene();
        return s_pTestDevice->ReadBackBuffer();
    }

    // Runs the given frames more on the fixed-step clock, each one step later, and returns the last.
    Frame DrawSteps(int steps)
    {
        Frame frame;
        for (int i = 0; i < steps; ++i) {
            GetGlobalTimer()->Update();
            frame = DrawFrame();
        }
        return frame;
    }

    // Where a world point lands on the screen through the current camera.
    D3DXVECTOR2 ToScreen(const D3DXVECTOR3& point) const
    {
        const Camera& camera = *m_pScene->m_pCurrentCamera;
        const D3DXMATRIX viewProjection = camera.m_mView * camera.m_mProjection;
        D3DXVECTOR3 projected;
        D3DXVec3TransformCoord(&projected, &point, &viewProjection);
        return D3DXVECTOR2((projected.x + 1) * 0.5f * float(kWidth), (1 - projected.y) * 0.5f * float(kHeight));
    }

    Rgb MeanAt(const Frame& frame, const D3DXVECTOR3& point, int radius = 1) const
    {
        const D3DXVECTOR2 at = ToScreen(point);
        return MeanAround(frame, int(at.x), int(at.y), radius);
    }

    // Compares with reference/<name>.png, or rewrites it when asked to.
    static void ExpectMatchesReference(const Frame& frame, const std::string& name)
    {
        ASSERT_EQ(frame.width, kWidth);
        EXPECT_EQ(CheckReference(frame, std::string(QUELLMOOR_FIRST_PICTURE_REFERENCES) + "/" + name + ".png",
                                 QUELLMOOR_FIRST_PICTURE_OUTPUT, name, kChannelTolerance, kDifferingShare),
                  "");
    }

    static inline std::unique_ptr<SceneTestDevice> s_pTestDevice;
    static inline IDirect3DDevice9* s_pDevice = nullptr;
    std::unique_ptr<Scene> m_pScene;
    RecordingProgress m_Progress;
    size_t m_uLogMark = 0;
};

int Brightness(const Rgb& c) { return c.r + c.g + c.b; }
// Orange, where moss is green, stone grey, glass blue and the sky dark blue.
bool IsLanternColoured(const Rgb& c) { return c.r > 40 && c.r * 2 > c.g * 3 && c.g > c.b; }

D3DXVECTOR3 OnGround(float x, float y) { return D3DXVECTOR3(x, y, GroundHeight(x, y)); }

TEST_F(FirstPictureTest, ThePackLoadsFromTheResourcesWithEveryPart)
{
    // Five images, four materials, the light, four objects and two cameras.
    ASSERT_EQ(m_Progress.m_Steps.size(), 16u) << NewLog();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m_Progress.m_Steps[i], std::make_pair(i, 16));
    EXPECT_EQ(m_pScene->m_Materials.size(), 4u);
    EXPECT_EQ(m_pScene->m_Lights.size(), 1u);
    EXPECT_EQ(m_pScene->m_pCurrentCamera, m_pScene->FindCamera("Camera01"));
    EXPECT_NE(m_pScene->FindCamera("Camera02"), nullptr);

    const std::string log = NewLog();
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    // The ground's texture is a resource of its own beside the pack; the others travel in the pack.
    for (const char* name : {"Moss", "Bricks", "LanternLight"}) {
        ASSERT_NE(m_pScene->FindMaterial(name), nullptr) << name;
        EXPECT_TRUE(m_pScene->FindMaterial(name)->m_Effect.m_Diffuse.HasFrames()) << name;
    }
    // The glass's alpha map joins its diffuse map, so it is drawn blended after the opaque parts.
    EXPECT_TRUE(m_pScene->FindMaterial("Glass")->m_Effect.m_Slots[MaterialEffect::SlotDiffuseAlpha].present);
    EXPECT_TRUE(m_pScene->FindGeomObject("GlassPane")->m_Meshes.at(0)->m_bTransparent);
    EXPECT_TRUE(m_pScene->FindGeomObject("GlassPane")->IsTransparent());
    EXPECT_FALSE(m_pScene->FindGeomObject("StoneBlock")->IsTransparent());
}

TEST_F(FirstPictureTest, StillFrameMatchesItsReference)
{
    const Frame frame = DrawFrame();
    ExpectMatchesReference(frame, "still-camera1");
    const std::string log = NewLog();
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;

    // Every material found its effect; the bump-mapped stone asked for tangent frames and got them.
    for (const auto& [name, material] : m_pScene->m_Materials)
        EXPECT_TRUE(material->m_Effect.IsReady()) << name;
    Mesh& stone = *m_pScene->FindGeomObject("StoneBlock")->m_Meshes.at(0);
    ASSERT_NE(stone.m_pMaterial, nullptr);
    EXPECT_TRUE(stone.m_pMaterial->NeedsTangents());
    EXPECT_TRUE(stone.m_bHasTangents);
    ASSERT_NE(stone.GetTangents(), nullptr);
    EXPECT_EQ(stone.GetTangents()->size(), stone.m_dwVertexCount);

    // A picture, not a cleared screen: the ground fills the lower half.
    for (int x : {20, 80, 140}) {
        const Rgb ground = ToRgb(frame.At(unsigned(x), kHeight - 5));
        EXPECT_NE(frame.At(unsigned(x), kHeight - 5), kNightSky) << x;
        EXPECT_GT(ground.g, ground.b) << "moss at the bottom, column " << x;
    }
    // Ridge faces that turn towards the moon are brighter than those turned away.
    // The ridges run along y: at x = 0 the slope turns most steeply west,
    // towards the moon, at x = 40 most steeply east.
    const float facing = 0.0f, away = 40.0f;
    for (float y : {-50.0f, -75.0f}) {
        const int lit = Brightness(MeanAt(frame, OnGround(facing, y), 2));
        const int dark = Brightness(MeanAt(frame, OnGround(away, y), 2));
        EXPECT_GT(lit, dark + 60) << "ridge at y " << y;
    }
    EXPECT_TRUE(IsLanternColoured(MeanAt(frame, LanternPosition(0))));
}

TEST_F(FirstPictureTest, MidAnimationFrameMatchesItsReference)
{
    const Frame first = DrawFrame();
    const Frame middle = DrawSteps(kMidAnimationSteps);
    ExpectMatchesReference(middle, "mid-animation-camera1");

    // The lantern flew: it shows where the clock says it is, and has left its start.
    const float seconds = kStep * kMidAnimationSteps;
    EXPECT_TRUE(IsLanternColoured(MeanAt(middle, LanternPosition(seconds))));
    EXPECT_FALSE(IsLanternColoured(MeanAt(middle, LanternPosition(0))));
    EXPECT_FALSE(IsLanternColoured(MeanAt(first, LanternPosition(seconds))));
    // Nothing else moved.
    const D3DXVECTOR3 stone(kStoneCentre.x, kStoneCentre.y - kStoneSize.y * 0.5f,
                            GroundHeight(kStoneCentre.x, kStoneCentre.y) + 10);
    EXPECT_EQ(first.At(unsigned(ToScreen(stone).x), unsigned(ToScreen(stone).y)),
              middle.At(unsigned(ToScreen(stone).x), unsigned(ToScreen(stone).y)));
}

TEST_F(FirstPictureTest, SecondCameraMatchesItsReference)
{
    UseCamera("Camera02");
    const Frame frame = DrawFrame();
    ExpectMatchesReference(frame, "still-camera2");
    EXPECT_TRUE(IsLanternColoured(MeanAt(frame, LanternPosition(0))));
}

TEST_F(FirstPictureTest, GlassBlendsWithWhatIsBehindIt)
{
    const Frame with = DrawFrame();
    m_pScene->FindGeomObject("GlassPane")->m_bVisible = false;
    const Frame without = DrawFrame();

    // Two points inside the pane's frame: one in front of the stone, one in front of the ground.
    const float z = (kGlassBottom + kGlassTop) * 0.6f;
    const D3DXVECTOR3 overStone(kGlassLeft + 7, kGlassY, z), overGround(kGlassRight - 8, kGlassY, z + 6);
    const Rgb stoneBehind = MeanAt(without, overStone), groundBehind = MeanAt(without, overGround);
    const Rgb stoneSeen = MeanAt(with, overStone), groundSeen = MeanAt(with, overGround);
    // The pane tints both towards blue...
    for (const auto& [seen, behind] : {std::pair{stoneSeen, stoneBehind}, std::pair{groundSeen, groundBehind}}) {
        EXPECT_GT(seen.b - seen.r, behind.b - behind.r + 10);
    }
    // ...and what lies behind shows through by half (the pane's alpha): an
    // opaque pane would look the same at both points.
    auto channel = [](const Rgb& c, int i) { return i == 0 ? c.r : i == 1 ? c.g : c.b; };
    int widest = 0;
    for (int i = 1; i < 3; ++i)
        if (std::abs(channel(stoneBehind, i) - channel(groundBehind, i)) >
            std::abs(channel(stoneBehind, widest) - channel(groundBehind, widest)))
            widest = i;
    const int behindApart = channel(stoneBehind, widest) - channel(groundBehind, widest);
    const int seenApart = channel(stoneSeen, widest) - channel(groundSeen, widest);
    ASSERT_GT(std::abs(behindApart), 40) << "the fixture needs unlike backgrounds";
    EXPECT_NEAR(seenApart, behindApart * 0.5, std::abs(behindApart) * 0.2) << "channel " << widest;
}

} // namespace
