// The camera groups of the world scene: the "CameraGroups.txt" grammar, camera
// names, shot timing (paths without length and speeds of 0 included), the
// groups handed to the director, the per-camera tunable parameters, and shot
// selection with fades on the fixed-step clock.
#include "SceneTestSupport.h"

#include "TempFolder.h"

#include "Scene/Camera.h"
#include "Scene/CameraGroups.h"
#include "Scene/GeomObject.h"
#include "Scene/HalbertonCameraControl.h"
#include "Utils/DiskStorage.h"
#include "Utils/Log.h"
#include "Utils/MainStorage.h"
#include "Utils/TuningControl/TuningControl.h"

#include <windows.h>

#include <cmath>

namespace {

// The data lines of the shipped list, with comments and a commented-out kind.
const std::vector<std::string> kShippedLines = {"# Groups that may not follow each other",
                                                "5, 6",
                                                "1, 4, 10, 7",
                                                "2, 3",
                                                "9, 10",
                                                "3, 8",
                                                "7, 6",
                                                "4, 9",
                                                "8, 10",
                                                "",
                                                "Start groups: 1, 2, 3, 4",
                                                "Groups with fade: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10",
                                                "Reversive groups: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10",
                                                "#Cycled groups: 1",
                                                "#Static groups: 2"};

void SetTuning(TuningControl& tuning, const std::string& name, float value)
{
    *tuning.GetValuePtr(name) = value;
    tuning.SetValue(name, value);
}

// Cameras of four groups: two flying 10 units in 2 s, one with a field-of-view
// ramp in its metadata, one standing still, one turning without travel, and
// five that take no part: the rotor shadows' two projectors and three misnamed.
ScenePack::Scene MakeCameraPack()
{
    ScenePack::Scene pack;
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1.5f, 1, 1000);
    auto flying = [&](const std::string& name, float y) {
        auto* camera = PackWriter::AddCamera(pack, name, projection);
        for (int t = 0; t <= 2000; t += 1000)
            PackWriter::AddMatrixFrame(*camera->mutable_object(), t, Translation(t * 0.005f, y, 2));
        return camera;
    };
    flying("Camera_01_01", 0);
    flying("Camera_01_02", 5);
    flying("Camera02_01", 10)->mutable_object()->set_metadata(R"({"camera_fov_start": 0.5, "camera_fov_end": 0.9})");
    PackWriter::AddMatrixFrame(*PackWriter::AddCamera(pack, "Camera_3_7", projection)->mutable_object(), 0,
                               Translation(0, 0, 3));
    auto* turning = PackWriter::AddCamera(pack, "Camera_04_01", projection);
    PackWriter::AddMatrixFrame(*turning->mutable_object(), 0, Translation(1, 1, 1));
    PackWriter::AddMatrixFrame(*turning->mutable_object(), 3000, RotationZ(1.0f) * Translation(1, 1, 1));
    flying("Camera_shadow_projector_01", 20);
    flying("Camera_shadow_projector_02", 21);
    flying("Camera_shadow_projector_03", 22);
    flying("camera_01_03", 25);
    flying("Camera_05_r_0_01", 30)->mutable_object()->set_metadata(R"({"camera_fov_start": "0.5"})");
    return pack;
}

class CameraGroupsTest : public testing::Test {
protected:
    CameraGroupsTest()
        : m_Folder("camera-groups")
        , m_Storage(m_Folder.WindowsPath())
        , m_Groups(m_Control, m_Tuning, m_Fovs)
    {
        std::string bytes;
        EXPECT_TRUE(PackWriter::SerializePack(MakeCameraPack(), &bytes));
        m_Folder.Write("Cameras.SSS", bytes);
        Storage::CMainStorage::GetInstance()->Mount(&m_Storage, true);
        m_Scene.Load("Cameras.SSS", nullptr);
        Storage::CMainStorage::GetInstance()->Unmount(&m_Storage);
        m_Scene.m_pRoot->Update();
        srand(11);
    }

    Camera* CameraNamed(const std::string& name) { return m_Scene.FindCamera(name); }
    std::shared_ptr<CameraInfo> Record(const std::string& name)
    {
        for (const auto& info : m_Control.m_Sequence)
            if (info->pCamera == CameraNamed(name))
                return info;
        return nullptr;
    }
    void Init(const std::vector<std::string>& lines, int cameraSpeed = 2)
    {
        m_Groups.InitCameras(m_Scene, lines, 16.0f / 9.0f, cameraSpeed);
    }

    ManualSceneClock m_Clock;
    TempFolder m_Folder;
    Storage::CDiskStorage m_Storage;
    Scene m_Scene;
    TuningControl m_Tuning;
    HalbertonCameraControl m_Control;
    CCameraGroups::CameraFovs m_Fovs;
    CCameraGroups m_Groups;
};

TEST(CameraGroupsFile, ShippedListGivesItsSetsAndExclusions)
{
    CCameraGroupsFile file;
    file.Parse(kShippedLines);
    EXPECT_EQ(file.m_StartGroups, (std::set<int>{1, 2, 3, 4}));
    EXPECT_EQ(file.m_FadeGroups, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(file.m_ReversiveGroups, file.m_FadeGroups);
    EXPECT_TRUE(file.m_StaticGroups.empty());
    EXPECT_TRUE(file.m_CycledGroups.empty());
    ASSERT_EQ(file.m_Exclusions.size(), 8u);
    EXPECT_EQ(file.m_Exclusions[1], (std::vector<int>{1, 4, 10, 7}));
}

TEST(CameraGroupsFile, NumbersAreRunsOfDigitsAndPrefixesStandAtTheStart)
{
    const struct {
        const char* line;
        std::vector<int> numbers;
    } cases[] = {{"1,2 3;4", {1, 2, 3, 4}},
                 {"  12 ,, 007x8", {12, 7, 8}},
                 {"no numbers", {}},
                 {"99999999999999 3", {INT_MAX, 3}}};
    for (const auto& c : cases)
        EXPECT_EQ(CCameraGroupsFile::ReadNumbers(c.line), c.numbers) << c.line;

    CCameraGroupsFile file;
    file.Parse({" Start groups: 1", "Static groups: 2;3", "Cycled groups:4", "start groups: 5", "5", ""});
    EXPECT_TRUE(file.m_StartGroups.empty());
    EXPECT_EQ(file.m_StaticGroups, (std::set<int>{2, 3}));
    EXPECT_EQ(file.m_CycledGroups, (std::set<int>{4}));
    // Lines that begin otherwise are exclusion lists, even one number alone.
    ASSERT_EQ(file.m_Exclusions.size(), 3u);
    EXPECT_EQ(file.m_Exclusions[0], (std::vector<int>{1}));
    EXPECT_EQ(file.m_Exclusions[2], (std::vector<int>{5}));
}

TEST(CameraGroupsNames, WholeNamesWithTwoNumbersTakePart)
{
    const struct {
        const char* name;
        bool matches;
        int group;
    } cases[] = {{"Camera_01_01", true, 1},  {"Camera_3_7", true, 3},        {"Camera03_07", true, 3},
                 {"Camera_10_03", true, 10}, {"Camera_01_r_0_01", false, 0}, {"Camera_shadow_projector_01", false, 0},
                 {"camera_01_01", false, 0}, {"Camera_01_01x", false, 0}};
    for (const auto& c : cases) {
        int group = 0;
        EXPECT_EQ(CCameraGroups::MatchCameraName(c.name, &group), c.matches) << c.name;
        if (c.matches) {
            EXPECT_EQ(group, c.group) << c.name;
        }
    }
}

TEST(CameraGroupsTiming, SpeedsAndShotLengthsStayFinite)
{
    const struct {
        float length, seconds, speed;
        float duration, rate;
    } cases[] = {
        {10, 2, 1, 10, 0.2f}, // 10 units at 1 unit/s: 10 s, the 2-s animation at 1/5
        {10, 2, 2, 5, 0.4f}, // twice as fast
        {0, 3, 1, 3, 1}, // a pan without travel plays at its own pace
        {10, 2, 0, 2, 1}, // a speed of 0 too
        {10, 2, -1, 2, 1}, // and a negative one
        {0, 0, 0, 30, 1}, // nothing to go by: the static shot's length
        {10, 0, 1, 10, 0}, // key frames all at one time: a still shot of 10 s
        {INFINITY, 2, 1, 2, 1} // a broken path
    };
    for (const auto& c : cases) {
        const CCameraGroups::CShotTiming timing = CCameraGroups::TimeShot(c.length, c.seconds, c.speed);
        EXPECT_TRUE(std::isfinite(timing.fDuration) && std::isfinite(timing.fRate));
        EXPECT_FLOAT_EQ(timing.fDuration, c.duration) << c.length << " " << c.seconds << " " << c.speed;
        EXPECT_FLOAT_EQ(timing.fRate, c.rate) << c.length << " " << c.seconds << " " << c.speed;
    }
    const float speeds[][2] = {{0, 0.5f}, {1, 0.75f}, {2, 1}, {3, 1.5f}, {4, 2}, {5, 1}, {-1, 1}};
    for (const auto& s : speeds)
        EXPECT_FLOAT_EQ(CCameraGroups::PlaybackSpeed(int(s[0])), s[1]);
}

TEST_F(CameraGroupsTest, CamerasThatAreNeitherShotsNorShadowProjectorsLogAFailure)
{
    const size_t start = MainLog.GetText().size();
    Init(kShippedLines);
    const std::string log = MainLog.GetText().substr(start);
    for (const char* name : {"Camera_shadow_projector_03", "camera_01_03", "Camera_05_r_0_01"})
        EXPECT_NE(log.find("FAILED to match camera name: " + std::string(name) + "\n"), std::string::npos) << log;
    for (const char* name : {"Camera_shadow_projector_01", "Camera_shadow_projector_02"}) {
        EXPECT_EQ(log.find(name), std::string::npos) << log;
        EXPECT_EQ(Record(name), nullptr);
    }
}

TEST_F(CameraGroupsTest, CamerasAreSortedIntoGroupsWithTheirKindsAndTimes)
{
    Init({"Reversive groups: 1, 2, 3", "Static groups: 3", "Cycled groups: 4"});
    // Five cameras take part; the others are left out.
    EXPECT_EQ(m_Control.m_Sequence.size(), 5u);
    EXPECT_EQ(Record("Camera_shadow_projector_01"), nullptr);
    EXPECT_EQ(Record("camera_01_03"), nullptr);
    EXPECT_EQ(Record("Camera_05_r_0_01"), nullptr);

    auto first = Record("Camera_01_01");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->nGroup, 1);
    EXPECT_EQ(first->nKind, CameraInfo::KIND_REVERSIBLE);
    EXPECT_FLOAT_EQ(first->fDuration, 10.0f);
    EXPECT_FLOAT_EQ(first->fSpeed, 0.2f);
    EXPECT_FLOAT_EQ(*m_Tuning.GetValuePtr("CameraSelector.Speeds.Camera_01_01"), 1.0f);

    // Static wins over reversive; a single key frame shows for 30 s.
    auto still = Record("Camera_3_7");
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->nGroup, 3);
    EXPECT_EQ(still->nKind, 0);
    EXPECT_FLOAT_EQ(still->fDuration, 30.0f);
    EXPECT_FLOAT_EQ(*m_Tuning.GetValuePtr("CameraSelector.CycleTimes.Camera_3_7"), 30.0f);

    // A cycled camera without travel: its cycle time was created with 0, which
    // would end the shot every frame; it shows for the static length instead.
    auto turning = Record("Camera_04_01");
    ASSERT_NE(turning, nullptr);
    EXPECT_EQ(turning->nKind, CameraInfo::KIND_CYCLED);
    EXPECT_TRUE(std::isfinite(turning->fSpeed));
    EXPECT_GT(turning->fDuration, 0.0f);
    EXPECT_TRUE(m_Tuning.Exists("CameraSelector.CycleTimes.Camera_04_01"));
    SetTuning(m_Tuning, "CameraSelector.CycleTimes.Camera_04_01", 12.0f);
    EXPECT_FLOAT_EQ(turning->fDuration, 12.0f);

    // Every camera got the monitor's aspect.
    EXPECT_FLOAT_EQ(CameraNamed("Camera_01_01")->m_fAspect, 16.0f / 9.0f);
}

TEST_F(CameraGroupsTest, StartGroupsExclusionsAndFadesReachTheDirector)
{
    *m_Tuning.GetValuePtr("CameraSelector.InitialCameraGroup") = 0;
    Init({"Start groups: 0, 2, 99", "1, 4, 3", "2", "Groups with fade: 1, 4"}, 3);
    // Four groups are held: only group 2 of the start line is in range.
    EXPECT_EQ(m_Control.m_ForcedGroups.m_Items, (std::vector<int>{1}));
    EXPECT_EQ(m_Control.m_Exclusions[0], (std::set<int>{3, 2}));
    EXPECT_EQ(m_Control.m_Exclusions[3], (std::set<int>{0, 2}));
    EXPECT_EQ(m_Control.m_Exclusions[2], (std::set<int>{0, 3}));
    EXPECT_TRUE(m_Control.m_Exclusions[1].empty());
    EXPECT_EQ(m_Control.m_FadeGroups, (std::set<int>{1, 4}));
    // "CameraSpeed" 3: every shot 1.5 times as fast.
    EXPECT_FLOAT_EQ(m_Control.m_fSpeed, 1.5f);
}

TEST_F(CameraGroupsTest, FieldsOfViewComeFromMetadataOrTunables)
{
    Init(kShippedLines);
    const auto ramp = m_Fovs.at(CameraNamed("Camera02_01"));
    EXPECT_FLOAT_EQ(ramp.first, 0.5f);
    EXPECT_FLOAT_EQ(ramp.second, 0.9f);
    EXPECT_FALSE(m_Tuning.Exists("CameraSelector.FOVs.Camera02_01.Start"));

    Camera* plain = CameraNamed("Camera_01_01");
    EXPECT_FLOAT_EQ(*m_Tuning.GetValuePtr("CameraSelector.FOVs.Camera_01_01.Start"), plain->m_fFOV);
    SetTuning(m_Tuning, "CameraSelector.FOVs.Camera_01_01.End", 1.25f);
    EXPECT_FLOAT_EQ(m_Fovs.at(plain).first, plain->m_fFOV);
    EXPECT_FLOAT_EQ(m_Fovs.at(plain).second, 1.25f);
}

TEST_F(CameraGroupsTest, FirstShotOpensAStartGroupAndFadesInAndOut)
{
    *m_Tuning.GetValuePtr("CameraSelector.InitialCameraGroup") = 0;
    Init({"Start groups: 2", "Groups with fade: 2", "Reversive groups: 1, 2"});
    m_Control.m_fFadeTime = 1.0f;
    Object* camera = m_Control.Update();
    m_Scene.m_pCurrentCamera = static_cast<Camera*>(camera);
    ASSERT_EQ(camera, CameraNamed("Camera02_01"));
    const float duration = m_Control.m_fShotDuration;
    EXPECT_FLOAT_EQ(duration, 10.0f);
    EXPECT_FLOAT_EQ(m_Control.GetFade(), 0.0f);
    m_Clock.Advance(0.5);
    EXPECT_NEAR(m_Control.GetFade(), 0.5f, 1e-4f);
    m_Clock.Advance(4.5);
    m_Control.Update();
    // The next camera is known ahead; the fade out follows whether its group fades.
    const bool nextFades = m_Control.m_pNext && m_Control.m_FadeGroups.count(m_Control.m_pNext->nGroup) > 0;
    m_Clock.Advance(4.75);
    EXPECT_EQ(m_Control.Update(), camera);
    EXPECT_NEAR(m_Control.GetFade(), nextFades ? 0.1464f : 1.0f, 1e-3f);
    // The shot ends on the fixed step after its duration.
    m_Clock.Advance(0.28);
    EXPECT_NE(m_Control.Update(), camera);
}

TEST_F(CameraGroupsTest, ASpeedChangeReachesTheRunningShotAtOnce)
{
    *m_Tuning.GetValuePtr("CameraSelector.InitialCameraGroup") = 1;
    Init({"Static groups: 1, 2"});
    Object* camera = m_Control.Update();
    ASSERT_NE(camera, nullptr);
    m_Scene.m_pCurrentCamera = static_cast<Camera*>(camera);
    const std::string name = "CameraSelector.Speeds." + camera->m_sName;
    const float limit = m_Control.m_fShotDuration;
    const double animationSpeed = camera->m_Animation.Clock.GetSpeed();
    SetTuning(m_Tuning, name, 2.0f);
    EXPECT_FLOAT_EQ(m_Control.m_fShotDuration, limit / 2);
    EXPECT_NEAR(camera->m_Animation.Clock.GetSpeed(), animationSpeed * 2, 1e-5);
    // A speed of 0 does not stop the shot for ever.
    SetTuning(m_Tuning, name, 0.0f);
    EXPECT_TRUE(std::isfinite(m_Control.m_fShotDuration));
    EXPECT_GT(m_Control.m_fShotDuration, 0.0f);
}

TEST_F(CameraGroupsTest, CameraSelectorChangesRebindWithoutLosingTheCameras)
{
    Init(kShippedLines);
    // Every "CameraSelector" change runs the set-up again.
    for (int i = 0; i < 3; ++i)
        m_Groups.SetupCameraControl();
    SetTuning(m_Tuning, "ControlledCamera.NearPlane", 0.5f);
    SetTuning(m_Tuning, "ControlledCamera.FarPlane", 7000.0f);
    for (const auto& info : m_Control.m_Sequence) {
        auto* camera = static_cast<Camera*>(info->pCamera);
        EXPECT_FLOAT_EQ(camera->m_fNear, 0.5f);
        EXPECT_FLOAT_EQ(camera->m_fFar, 7000.0f);
    }
    SetTuning(m_Tuning, "CameraSelector.MaxConsecutiveBackwards", 4.0f);
    EXPECT_EQ(m_Control.m_nMaxConsecutiveBackwards, 4);
    // The per-camera bindings stay.
    SetTuning(m_Tuning, "CameraSelector.Speeds.Camera_01_02", 0.5f);
    EXPECT_FLOAT_EQ(Record("Camera_01_02")->fDuration, 20.0f);
}

} // namespace
