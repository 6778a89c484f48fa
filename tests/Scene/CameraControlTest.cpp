// The camera director on the fixed-step clock, driving the animated cameras of
// a generated pack: shot order, groups and exclusions, reversible and cycled
// cameras, the fade curve, speed changes (a speed of 0 included), groups
// without cameras and a director without any camera.
#include "SceneTestSupport.h"

#include "TempFolder.h"

#include "Scene/Camera.h"
#include "Scene/CameraControl.h"
#include "Scene/HalbertonCameraControl.h"
#include "Utils/DiskStorage.h"
#include "Utils/Log.h"
#include "Utils/MainStorage.h"
#include "Utils/TuningControl/TuningControl.h"

#include <windows.h>

#include <cmath>
#include <map>

namespace {

// Four cameras, each flying 2 seconds of key frames along its own line.
ScenePack::Scene MakeCameraPack()
{
    ScenePack::Scene pack;
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 1.5f, 1, 1000);
    for (int i = 0; i < 4; ++i) {
        auto* camera = PackWriter::AddCamera(pack, "Camera0" + std::to_string(i + 1), projection);
        for (int t = 0; t <= 2000; t += 500)
            PackWriter::AddMatrixFrame(*camera->mutable_object(), t, Translation(float(i), t * 0.01f, 0));
    }
    return pack;
}

// Stores a tunable value and announces the change, as the panel does.
void SetTuning(TuningControl& tuning, const std::string& name, float value)
{
    *tuning.GetValuePtr(name) = value;
    tuning.SetValue(name, value);
}

class CameraControlTest : public testing::Test {
protected:
    CameraControlTest()
        : m_Folder("camera-control")
        , m_Storage(m_Folder.WindowsPath())
    {
        std::string bytes;
        EXPECT_TRUE(PackWriter::SerializePack(MakeCameraPack(), &bytes));
        m_Folder.Write("Cameras.SSS", bytes);
        Storage::CMainStorage::GetInstance()->Mount(&m_Storage, true);
        m_Scene.Load("Cameras.SSS", nullptr);
        Storage::CMainStorage::GetInstance()->Unmount(&m_Storage);
        srand(7);
    }

    Camera* CameraNo(int n) { return m_Scene.FindCamera("Camera0" + std::to_string(n)); }

    CameraInfo Info(int n, int group, int kind = 0, float duration = 2.0f)
    {
        CameraInfo info;
        info.pCamera = CameraNo(n);
        info.nGroup = group;
        info.nKind = kind;
        info.fDuration = duration;
        return info;
    }

    // Runs the director frame by frame (25 a second) and returns the camera
    // of every shot.
    template <class Step>
    std::vector<Object*> Shots(Step step, int count)
    {
        std::vector<Object*> shots;
        Object* last = nullptr;
        for (int frame = 0; int(shots.size()) < count && frame < 10000; ++frame) {
            Object* camera = step();
            if (camera != last || (frame > 0 && m_LastCount != m_ShotCount()))
                shots.push_back(camera);
            last = camera;
            m_LastCount = m_ShotCount();
            m_Clock.Advance(0.04);
        }
        return shots;
    }

    ManualSceneClock m_Clock;
    TempFolder m_Folder;
    Storage::CDiskStorage m_Storage;
    Scene m_Scene;
    std::function<unsigned()> m_ShotCount;
    unsigned m_LastCount = 0;
};

TEST_F(CameraControlTest, PackCamerasAreLoadedWithTheirAnimation)
{
    for (int n = 1; n <= 4; ++n) {
        ASSERT_NE(CameraNo(n), nullptr);
        EXPECT_EQ(CameraNo(n)->m_nAnimTimeStart, 0);
        EXPECT_EQ(CameraNo(n)->m_nAnimTimeEnd, 2000);
    }
}

TEST_F(CameraControlTest, SequentialShotsFollowTheOrderAddedAndLastTheirDuration)
{
    HalbertonCameraControl control;
    for (int n : {3, 1, 4})
        control.AddCamera(Info(n, 1, 0, 1.0f));
    m_ShotCount = [&] { return control.m_nShotCount; };
    std::vector<Object*> shots = Shots([&] { return control.UpdateSequential(); }, 5);
    std::vector<Object*> expected = {CameraNo(3), CameraNo(1), CameraNo(4), CameraNo(3), CameraNo(1)};
    EXPECT_EQ(shots, expected);
    // The next camera is known one shot ahead, and the shot's animation runs.
    EXPECT_EQ(control.m_pNext->pCamera, CameraNo(4));
    EXPECT_TRUE(CameraNo(1)->IsAnimationStarted(true));
    EXPECT_EQ(control.m_nShotCount, 5u);
}

TEST_F(CameraControlTest, ShotsSwitchWhenTheShotClockReachesTheDuration)
{
    CameraControl control;
    control.AddCamera(Info(1, 1, 0, 1.0f));
    control.AddCamera(Info(2, 1, 0, 1.0f));
    Object* first = control.Update();
    ASSERT_NE(first, nullptr);
    m_Clock.Advance(0.96);
    EXPECT_EQ(control.Update(), first);
    m_Clock.Advance(0.04);
    Object* second = control.Update();
    EXPECT_NE(second, first) << "the camera shown last is avoided while another is left";
    EXPECT_EQ(control.m_nShotCount, 2u);
}

TEST_F(CameraControlTest, GroupsAreUsedEvenlyAndExclusionsKeepGroupsApart)
{
    CameraControl control;
    control.AddCamera(Info(1, 1));
    control.AddCamera(Info(2, 1));
    control.AddCamera(Info(3, 2));
    control.AddCamera(Info(4, 3));
    // Group 1 (index 0) may never follow group 2 (index 1).
    control.m_Exclusions[1] = {0};
    std::map<Object*, int> shown;
    int previousGroup = -1;
    for (int shot = 0; shot < 30; ++shot) {
        m_Clock.Advance(2.0);
        Object* camera = control.Update();
        ASSERT_NE(camera, nullptr);
        ++shown[camera];
        int group = control.m_pCurrent->nGroup;
        if (previousGroup == 2) {
            EXPECT_NE(group, 1) << "shot " << shot;
        }
        EXPECT_NE(group, previousGroup) << "a group is not chosen twice in a row while others are left";
        previousGroup = group;
    }
    EXPECT_EQ(shown.size(), 4u);
    // Each of the three groups had about a third of the shots.
    int group1 = shown[CameraNo(1)] + shown[CameraNo(2)];
    EXPECT_GE(group1, 8);
    EXPECT_GE(shown[CameraNo(3)], 8);
    EXPECT_GE(shown[CameraNo(4)], 8);
}

TEST_F(CameraControlTest, RandomSelectorAvoidsTheLastPickAndEvensUseCounts)
{
    CRandomSelector<int> selector;
    for (int i = 0; i < 3; ++i)
        selector.Add(i);
    selector.m_UseCounts = {1, 0, 0};
    selector.m_nSelected = 0;
    EXPECT_EQ(selector.GetCandidates(), (std::vector<int>{1, 2}));
    selector.m_UseCounts = {1, 1, 1};
    EXPECT_EQ(selector.GetCandidates(), (std::vector<int>{1, 2}));
    CRandomSelector<int> single;
    single.Add(5);
    EXPECT_EQ(single.Pick(), 0);
    EXPECT_EQ(single.GetCandidates(), std::vector<int>{0}) << "the only item stays a candidate";
}

TEST_F(CameraControlTest, ReversibleCameraAlternatesItsDirection)
{
    struct Case {
        bool startBackwards;
        std::vector<bool> forwards;
    };
    const Case cases[] = {
        {true, {true, false, true, false, true}},
        {false, {false, true, false, true, false}},
    };
    for (const Case& c : cases) {
        CameraControl control;
        CameraInfo info = Info(1, 1, CameraInfo::KIND_REVERSIBLE);
        info.bBackwards = c.startBackwards;
        control.AddCamera(info);
        for (size_t shot = 0; shot < c.forwards.size(); ++shot) {
            m_Clock.Advance(2.0);
            ASSERT_EQ(control.Update(), CameraNo(1));
            const bool forwards = CameraNo(1)->m_Animation.Clock.GetSpeed() > 0;
            EXPECT_EQ(forwards, c.forwards[shot]) << "start backwards " << c.startBackwards << ", shot " << shot;
            EXPECT_EQ(control.m_pCurrent->bBackwards, !forwards);
        }
    }
}

TEST_F(CameraControlTest, RunLimitsFromTheTuningTreeRepeatADirection)
{
    TuningControl tuning;
    SetTuning(tuning, "CameraSelector.MinConsecutiveForwards", 2);
    CameraControl control;
    control.Setup(tuning);
    EXPECT_EQ(control.m_nMinConsecutiveForwards, 2);
    EXPECT_EQ(control.m_nMaxConsecutiveForwards, 3);
    EXPECT_EQ(control.m_nMaxConsecutiveBackwards, 2);
    CameraInfo info = Info(1, 1, CameraInfo::KIND_REVERSIBLE);
    control.AddCamera(info);
    std::vector<bool> directions;
    for (int shot = 0; shot < 6; ++shot) {
        m_Clock.Advance(2.0);
        control.Update();
        directions.push_back(CameraNo(1)->m_Animation.Clock.GetSpeed() > 0);
    }
    // At least two forward shots in a row before each backward one.
    EXPECT_EQ(directions, (std::vector<bool>{true, true, false, true, true, false}));

    SetTuning(tuning, "CameraSelector.MaxConsecutiveForwards", 1);
    SetTuning(tuning, "CameraSelector.MinConsecutiveForwards", 5);
    EXPECT_EQ(control.m_nMaxConsecutiveForwards, 5);
}

TEST_F(CameraControlTest, InitialCameraGroupChoosesTheFirstShotsGroup)
{
    for (float initial : {2.0f, 3.0f}) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            srand(unsigned(attempt));
            TuningControl tuning;
            SetTuning(tuning, "CameraSelector.InitialCameraGroup", initial);
            CameraControl control;
            control.AddCamera(Info(1, 1));
            control.AddCamera(Info(2, 2));
            control.Setup(tuning);
            control.Update();
            if (initial == 2.0f) {
                EXPECT_EQ(control.m_pCurrent->nGroup, 2) << "attempt " << attempt;
            } else {
                EXPECT_TRUE(control.m_ForcedGroups.m_Items.empty()) << "a group beyond the set is ignored";
            }
        }
    }
}

TEST_F(CameraControlTest, FadeFollowsTheShotsStartAndEnd)
{
    CameraControl control;
    control.AddCamera(Info(1, 1, 0, 10.0f));
    control.Update();
    ASSERT_FLOAT_EQ(control.m_fShotDuration, 10.0f);
    const std::pair<double, float> table[] = {{0.0, 0.0f}, {0.5, 0.5f}, {1.0, 1.0f}, {5.0, 1.0f},
                                              {9.0, 1.0f}, {9.5, 0.5f}, {10.0, 0.0f}};
    for (const auto& [t, fade] : table) {
        control.m_ShotClock.SetTime(float(t));
        EXPECT_NEAR(control.GetFade(), fade, 1e-5f) << "t = " << t;
    }
    control.m_fFadeTime = 0.0f;
    EXPECT_EQ(control.GetFade(), 1.0f);
}

TEST_F(CameraControlTest, HalbertonFadesOnlyAroundItsFadeGroups)
{
    HalbertonCameraControl control;
    control.AddCamera(Info(1, 1, 0, 10.0f));
    control.AddCamera(Info(2, 2, 0, 10.0f));
    control.m_FadeGroups = {2};
    control.UpdateSequential(); // camera 1 now, camera 2 next
    control.m_ShotClock.SetTime(0.5f);
    EXPECT_EQ(control.GetFade(), 1.0f) << "group 1 does not fade in";
    control.m_ShotClock.SetTime(9.5f);
    EXPECT_NEAR(control.GetFade(), 0.5f, 1e-5f) << "fades out before a shot of group 2";
}

TEST_F(CameraControlTest, SpeedZeroStretchesTheShotWithoutDividingByZero)
{
    CameraControl control;
    control.AddCamera(Info(1, 1, 0, 2.0f));
    control.Update();
    m_Clock.Advance(1.0);
    control.SetSpeed(0.0f);
    EXPECT_FLOAT_EQ(control.m_fSpeed, 1.1920929e-7f);
    EXPECT_TRUE(std::isfinite(control.m_fShotDuration));
    EXPECT_GT(control.m_fShotDuration, 1e6f);
    EXPECT_NEAR(control.m_ShotClock.GetTime() / control.m_fShotDuration, 0.5, 1e-3) << "progress is kept";
    EXPECT_TRUE(std::isfinite(control.GetFade()));
    m_Clock.Advance(100.0);
    EXPECT_EQ(control.Update(), CameraNo(1)) << "the stretched shot goes on";
    control.SetSpeed(2.0f);
    EXPECT_FLOAT_EQ(control.m_fShotDuration, 1.0f);
    EXPECT_NEAR(CameraNo(1)->m_Animation.Clock.GetSpeed(), 2.0, 1e-6);
}

TEST_F(CameraControlTest, CycledCameraKeepsItsRunningAnimation)
{
    CameraControl control;
    control.AddCamera(Info(1, 1, CameraInfo::KIND_CYCLED));
    control.Update();
    EXPECT_TRUE(CameraNo(1)->IsAnimationStarted(false));
    EXPECT_EQ(CameraNo(1)->m_Animation.nLoops, -1);
    m_Clock.Advance(0.7);
    const double position = CameraNo(1)->m_Animation.Clock.GetTime();
    m_Clock.Advance(1.3);
    control.SetSpeed(3.0f);
    control.m_ShotClock.SetTime(control.m_fShotDuration);
    control.Update();
    EXPECT_GT(CameraNo(1)->m_Animation.Clock.GetTime(), position) << "not restarted";
    EXPECT_NEAR(CameraNo(1)->m_Animation.Clock.GetSpeed(), 3.0, 1e-6);
}

TEST_F(CameraControlTest, GroupsWithoutCamerasAreNeverChosen)
{
    CameraControl control;
    control.AddCamera(Info(2, 3)); // groups 1 and 2 stay empty
    ASSERT_EQ(control.m_GroupSets[1]->m_Items.size(), 3u);
    for (int shot = 0; shot < 5; ++shot) {
        m_Clock.Advance(2.0);
        EXPECT_EQ(control.Update(), CameraNo(2)) << "shot " << shot;
    }
}

TEST_F(CameraControlTest, NoCameraIsAClearResultLoggedOnce)
{
    const size_t mark = MainLog.GetText().size();
    CameraControl control;
    CameraInfo none = Info(1, 0); // group 0 is ignored
    control.AddCamera(none);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(control.Update(), nullptr);
        EXPECT_EQ(control.UpdateSequential(), nullptr);
        EXPECT_EQ(control.GetFade(), 0.0f);
        m_Clock.Advance(0.04);
    }
    const std::string log = MainLog.GetText().substr(mark);
    const std::string message = "Error: camera control has no camera to show";
    ASSERT_NE(log.find(message), std::string::npos);
    EXPECT_EQ(log.find(message, log.find(message) + 1), std::string::npos) << "reported once, not every frame";

    HalbertonCameraControl halberton;
    EXPECT_EQ(halberton.UpdateSequential(), nullptr);
    EXPECT_EQ(halberton.GetFade(), 1.0f);
}

} // namespace
