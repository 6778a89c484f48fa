// The scene's own tuning setters: a camera speed of 0 divides nothing, the
// running shot follows its record at once and keeps its direction, the
// camera planes reach every shot's camera, the water lists refuse what they
// cannot draw, and a destroyed scene is never tuned.
#include "LivingFixture.h"
#include "SceneTuningSetters.h"

#include "Scene/Camera.h"
#include "Scene/CameraControl.h"
#include "Scene/CameraGroups.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

namespace {

// Binds tuning values to shot records, the camera control and the cameras through
// CSceneTuningSetters, then changes the values and checks what follows. SetUp packs two moving
// cameras and two objects, loads them, and makes one shot record for each camera. The first camera
// is both the scene's current one and the control's current shot, so its changes must reach the
// control as well as its record. The last two tests call static helpers that return a handler or a
// hook, and use no tuning.
class SceneTuningSettersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        D3DXMATRIX projection;
        D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1, 0.5f, 7000);
        for (const char* name : {"Camera_01_01", "Camera_01_02"}) {
            auto* camera = PackWriter::AddCamera(m_Fixture.m_Pack, name, projection);
            // Two keys, at 0 and 1000 ms, move the camera 20 units along x: the same path length
            // and time that most tests pass to BindCameraSpeed.
            PackWriter::AddMatrixFrame(*camera->mutable_object(), 0, Identity());
            PackWriter::AddMatrixFrame(*camera->mutable_object(), 1000, Translation(20, 0, 0));
        }
        m_Fixture.Add("Rock", D3DXVECTOR3(0, 0, 0));
        // The extra 0 sets Hollow apart from Rock; the water list test expects this one to be
        // refused.
        m_Fixture.Add("Hollow", D3DXVECTOR3(0, 0, 0), 0);
        m_pScene = m_Fixture.Load();
        for (const char* name : {"Camera_01_01", "Camera_01_02"}) {
            auto shot = std::make_shared<CameraInfo>();
            shot->pCamera = m_pScene->FindCamera(name);
            m_Shots.push_back(shot);
        }
        // The scene's current camera and the control's current record must name the same shot, or
        // the tests of the running shot would have nothing to follow.
        m_pScene->m_pCurrentCamera = m_pScene->FindCamera("Camera_01_01");
        m_Control.m_pCurrent = m_Shots[0];
        // At 2 the running shot takes half its record's duration, which keeps m_fShotDuration
        // distinct from fDuration in the checks.
        m_Control.m_fSpeed = 2;
        m_pSetters = std::make_unique<CSceneTuningSetters>(*m_pScene, m_Tuning);
    }

    LivingFixture m_Fixture;
    std::unique_ptr<Scene> m_pScene;
    TuningControl m_Tuning;
    CameraControl m_Control;
    std::vector<std::shared_ptr<CameraInfo>> m_Shots;
    std::unique_ptr<CSceneTuningSetters> m_pSetters;
};

TEST_F(SceneTuningSettersTest, ACameraSpeedSetsTheShotAndTheRunningShotFollows)
{
    m_Tuning.LoadFromText("CameraSelector.Speeds.Camera_01_01 0.8\nCameraSelector.Speeds.Camera_01_02 0.5\n");
    // Path 20 m over 1 s of animation.
    m_pSetters->BindCameraSpeed("Camera_01_01", m_Shots[0], m_Control, 20, 1);
    m_pSetters->BindCameraSpeed("Camera_01_02", m_Shots[1], m_Control, 20, 1);
    // 20 m at 0.8 m/s take 25 s, so the 1 s animation has to run at 1/25 of its pace.
    EXPECT_FLOAT_EQ(m_Shots[0]->fDuration, 25);
    EXPECT_FLOAT_EQ(m_Shots[0]->fSpeed, 1.0f / 25);
    EXPECT_FLOAT_EQ(m_Shots[1]->fDuration, 40);
    // The current camera's shot: time = duration / |control speed|.
    EXPECT_FLOAT_EQ(m_Control.m_fShotDuration, 12.5f);

    // Playing backwards, it keeps playing backwards at the new pace.
    Camera* camera = m_pScene->FindCamera("Camera_01_01");
    // A negative clock speed means backwards; the next tuning change has to keep this sign while
    // it replaces the size.
    camera->SetAnimationSpeed(-1);
    SetTuning(m_Tuning, "CameraSelector.Speeds.Camera_01_01", 1);
    EXPECT_FLOAT_EQ(m_Shots[0]->fDuration, 20);
    // 20 m at 1 m/s give a rate of 1/20; the control's speed doubles it and the old direction
    // makes it -0.1.
    EXPECT_FLOAT_EQ(float(camera->m_Animation.Clock.GetSpeed()), -(1.0f / 20) * 2);
    // Another camera's change leaves the running shot alone.
    SetTuning(m_Tuning, "CameraSelector.Speeds.Camera_01_02", 1);
    EXPECT_FLOAT_EQ(m_Control.m_fShotDuration, 10);
}

TEST_F(SceneTuningSettersTest, ASpeedOrCycleTimeOfZeroNeitherStopsNorSkipsTheShot)
{
    m_Tuning.LoadFromText("CameraSelector.Speeds.Camera_01_01 0.8\nCameraSelector.CycleTimes.Camera_01_02 12\n");
    // The animation is given as 4 seconds here, so that the fallback for speed 0 can be told from
    // the 25 s of travel.
    m_pSetters->BindCameraSpeed("Camera_01_01", m_Shots[0], m_Control, 20, 4);
    m_pSetters->BindCycleTime("Camera_01_02", m_Shots[1], m_Control);
    EXPECT_FLOAT_EQ(m_Shots[0]->fDuration, 25);
    EXPECT_FLOAT_EQ(m_Shots[1]->fDuration, 12);
    // No travel time: the animation plays at its own pace, its 4 seconds.
    SetTuning(m_Tuning, "CameraSelector.Speeds.Camera_01_01", 0);
    EXPECT_FLOAT_EQ(m_Shots[0]->fDuration, 4);
    EXPECT_FLOAT_EQ(m_Shots[0]->fSpeed, 1);
    // No cycle time: the static shot's length.
    for (float seconds : {0.0f, -3.0f}) {
        SetTuning(m_Tuning, "CameraSelector.CycleTimes.Camera_01_02", seconds);
        EXPECT_FLOAT_EQ(m_Shots[1]->fDuration, CCameraGroups::kStaticShotSeconds) << seconds;
    }
}

TEST_F(SceneTuningSettersTest, CycleTimesPlanesAndFieldsOfView)
{
    // Keyed by camera, with the start angle first and the end angle second.
    std::map<Camera*, std::pair<float, float>> fovs;
    m_Tuning.LoadFromText("CameraSelector.CycleTimes.Camera_01_01 30\nControlledCamera.NearPlane 0.5\n"
                          "ControlledCamera.FarPlane 7000\nCameraSelector.FOVs.Camera_01_02.Start 0.75\n"
                          "CameraSelector.FOVs.Camera_01_02.End 0.8\n");
    m_pSetters->BindCycleTime("Camera_01_01", m_Shots[0], m_Control);
    m_pSetters->BindCameraPlanes(m_Shots);
    Camera* second = m_pScene->FindCamera("Camera_01_02");
    m_pSetters->BindFieldOfView(*second, fovs);
    // The cycle time of 30 s is the record's duration; the control's speed of 2 halves it for the
    // running shot.
    EXPECT_FLOAT_EQ(m_Control.m_fShotDuration, 15);
    EXPECT_EQ(fovs[second], std::make_pair(0.75f, 0.8f));
    SetTuning(m_Tuning, "ControlledCamera.NearPlane", 2);
    for (const auto& shot : m_Shots)
        EXPECT_FLOAT_EQ(static_cast<Camera*>(shot->pCamera)->m_fNear, 2);
}

TEST_F(SceneTuningSettersTest, ADestroyedSceneIsNotTuned)
{
    std::map<Camera*, std::pair<float, float>> fovs;
    Camera* second = m_pScene->FindCamera("Camera_01_02");
    m_pSetters->BindCameraSpeed("Camera_01_01", m_Shots[0], m_Control, 20, 1);
    m_pSetters->BindCameraPlanes(m_Shots);
    m_pSetters->BindFieldOfView(*second, fovs);
    // Kept for comparison, as no text was loaded to fix the value beforehand.
    const float duration = m_Shots[0]->fDuration;
    // The setters go first because they were built on a reference to the scene. From here on the
    // camera pointers in the records and in second are stale: second serves as a map key and must
    // not be dereferenced.
    m_pSetters.reset();
    m_pScene.reset();
    SetTuning(m_Tuning, "CameraSelector.Speeds.Camera_01_01", 3);
    SetTuning(m_Tuning, "ControlledCamera.NearPlane", 1);
    SetTuning(m_Tuning, "CameraSelector.FOVs.Camera_01_02.Start", 1);
    EXPECT_EQ(m_Shots[0]->fDuration, duration);
    EXPECT_EQ(fovs[second], std::make_pair(0.0f, 0.0f));
}

TEST_F(SceneTuningSettersTest, WaterListsTakeOnlyObjectsTheyCanDraw)
{
    std::vector<GeomObject*> added;
    // The handler answers whether it took the object, and passes on to the callback what it
    // accepts; a refused object must not reach the list.
    const CObjectList::Handler handler =
        CSceneTuningSetters::WaterListHandler([&added](GeomObject* object) { added.push_back(object); });
    EXPECT_TRUE(handler(m_pScene->FindGeomObject("Rock")));
    EXPECT_FALSE(handler(m_pScene->FindGeomObject("Hollow")));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]->m_sName, "Rock");
}

TEST_F(SceneTuningSettersTest, TheReflectionHookDrawsTheSkyThenTheCloudsInOrder)
{
    // Stands in for a cloud layer: Render writes the name into the shared log, so the order of
    // drawing can be read afterwards. The log is held by reference and has to outlive the part.
    struct Cloud : RenderQueueObjectPart {
        Cloud(std::vector<std::string>& log, const char* name)
            : m_Log(log)
            , m_sName(name)
        {
        }
        void Render() override { m_Log.push_back(m_sName); }
        void UpdateSortKey() override { }
        std::vector<std::string>& m_Log;
        std::string m_sName;
    };
    std::vector<std::string> drawn;
    Cloud high(drawn, "cirrostratus"), low(drawn, "Cumulus");
    // The low cloud comes first here although the high one was constructed first, so the expected
    // order can come from the queue alone.
    RenderQueue order{&low, &high};
    const std::function<void()> hook =
        CSceneTuningSetters::BeforeReflectionHook([&drawn]() { drawn.push_back("sky"); }, order);
    // Building the hook must draw nothing: with exactly three entries expected, an early sky would
    // show up as a fourth.
    hook();
    EXPECT_EQ(drawn, (std::vector<std::string>{"sky", "Cumulus", "cirrostratus"}));
}

} // namespace
