// The landscape's sounds on OpenAL Soft's null output: what is loaded in which
// order, where the loops sit, the "Sounds." distances and schedules, the
// listener's rolloff, and the loops starting on the first frame only.
#include "SceneTestSupport.h"
#include "SoundFixtures.h"

#include "TempFolder.h"

#include "Scene/GeomObject.h"
#include "Scene/WorldSounds.h"
#include "SoundDevice.h"
#include "SoundObject.h"
#include "Utils/DiskStorage.h"
#include "Utils/MainStorage.h"
#include "Utils/TuningControl/TuningControl.h"

#include <memory>

using namespace SoundFixtures;

namespace {

// Builds a pack of objects without meshes, each with a single matrix frame that gives its
// position. Two entries are there to catch mistakes: ravens02 comes before ravens01, so pack order
// and name order differ, and xDummy_sound_owl01 contains an emitter's name without starting with
// it.
ScenePack::Scene MakeSoundPack()
{
    ScenePack::Scene pack;
    const struct {
        const char* name;
        D3DXVECTOR3 position;
    } dummies[] = {{"Dummy_sound_ambient", {1, 2, 3}},
                   {"Dummy_sound_graveyard01", {-5, 8, 1}},
                   {"Rotor01", {20, 30, 12}},
                   {"Dummy_sound_ravens02", {0, 40, 9}},
                   {"Dummy_sound_ravens01", {0, 10, 9}},
                   {"Dummy_sound_owl_edge", {60, 0, 4}},
                   {"xDummy_sound_owl01", {0, 0, 0}},
                   {"Dummy_sound_wolf01", {-300, 200, 40}}};
    for (const auto& d : dummies)
        PackWriter::AddMatrixFrame(*PackWriter::AddGeomObject(pack, d.name, "")->mutable_object(), 0,
                                   Translation(d.position.x, d.position.y, d.position.z));
    return pack;
}

// Runs the world's sounds against a small scene of position markers. The constructor loads the
// scene and fills the tuning, SetUp opens the sound device, and each test then calls Load, or
// m_Sounds.Load with a scene of its own, before it looks at the results.
class WorldSoundsTest : public testing::Test {
protected:
    WorldSoundsTest()
        : m_Folder("world-sounds")
        , m_Storage(m_Folder.WindowsPath())
    {
        std::string bytes;
        EXPECT_TRUE(PackWriter::SerializePack(MakeSoundPack(), &bytes));
        m_Folder.Write("Sounds.SSS", bytes);
        Storage::CMainStorage::GetInstance()->Mount(&m_Storage, true);
        m_Scene.Load("Sounds.SSS", nullptr);
        // The mount is needed only while the pack is read. Taking it out at once keeps the shared
        // main storage from holding a pointer to a member of this fixture.
        Storage::CMainStorage::GetInstance()->Unmount(&m_Storage);
        m_Scene.m_pRoot->Update();
        // Restarts rand() from the same seed for each test, so whatever draws from it repeats from
        // run to run.
        srand(3);
        // These must be in place before Load, which reads them. Sounds.RolloffFactor is left out
        // on purpose: a test checks that it is created with its default.
        const struct {
            const char* name;
            float value;
        } shipped[] = {{"Sounds.Tombstones.MinDistance", 30},
                       {"Sounds.Ambient.MinDistance", 20},
                       {"Sounds.Rotor.MinDist", 0},
                       {"Sounds.Raven.MinDistance", 30},
                       {"Sounds.Raven.MinTime", 10},
                       {"Sounds.Raven.MaxTime", 20},
                       {"Sounds.Raven.NumSimultaneousSounds", 1},
                       {"Sounds.Raven.MaxLoopRange", 2},
                       {"Sounds.Owl.MinDistance", 10},
                       {"Sounds.Owl.MinTime", 20},
                       {"Sounds.Owl.MaxTime", 30},
                       {"Sounds.Owl.NumSimultaneousSounds", 1},
                       {"Sounds.Owl.MaxLoopRange", 2},
                       {"Sounds.Wolf.MinDistance", 50},
                       {"Sounds.Wolf.MinTime", 40},
                       {"Sounds.Wolf.MaxTime", 60},
                       {"Sounds.Wolf.NumSimultaneousSounds", 1},
                       {"Sounds.Wolf.MaxLoopRange", 1}};
        for (const auto& s : shipped)
            *m_Tuning.GetValuePtr(s.name) = s.value;
    }
    void SetUp() override
    {
        ASSERT_TRUE(kNullOutput);
        ASSERT_EQ(InitDirectSound(nullptr), S_OK);
        // One generated wave file serves for every sound, so the tests need none of the named .ogg
        // files.
        m_Path = Write("world-call.wav", Wave(PcmFormat(1, 22050, 16), Pattern(2205 * 2)));
    }
    void TearDown() override
    {
        // The sounds are destroyed while the device they were created on still exists. From here
        // on the pointers inside m_Sounds dangle, so it must not be used again.
        m_Loaded.clear();
        ReleaseDirectSound();
    }

    void Load()
    {
        // The callback notes the requested name and returns a plain pointer, while m_Loaded keeps
        // ownership. Holding each object through a unique_ptr keeps its address valid when the
        // vector grows.
        m_Sounds.Load(m_Scene, m_Tuning, [this](const std::string& fileName) {
            m_Names.push_back(fileName);
            m_Loaded.push_back(std::make_unique<SoundObject>());
            m_Loaded.back()->Create(0, m_Path.c_str(), 0, true, false);
            return m_Loaded.back().get();
        });
    }

    ManualSceneClock m_Clock;
    // The storage is built from the folder's path, so the folder has to stay declared before it.
    TempFolder m_Folder;
    Storage::CDiskStorage m_Storage;
    Scene m_Scene;
    TuningControl m_Tuning;
    CWorldSounds m_Sounds;
    std::string m_Path;
    std::vector<std::string> m_Names;
    std::vector<std::unique_ptr<SoundObject>> m_Loaded;
};

TEST_F(WorldSoundsTest, SoundsLoadInTheirOrderAndFindTheirObjects)
{
    Load();
    // The three loops come first, then ravens and owls in turn, one of each up to six, and the
    // three wolves last. The comparison is exact, so a changed order fails as well as a missing
    // name.
    const std::vector<std::string> expected = {
        "Ambient_01.ogg", "Graveyard_Wind.ogg", "sq_1.ogg",  "Raven_01.ogg", "Owl_1.ogg",   "Raven_02.ogg",
        "Owl_2.ogg",      "Raven_03.ogg",       "Owl_3.ogg", "Raven_04.ogg", "Owl_4.ogg",   "Raven_05.ogg",
        "Owl_5.ogg",      "Raven_06.ogg",       "Owl_6.ogg", "Wolf_01.ogg",  "Wolf_02.ogg", "Wolf_03.ogg"};
    EXPECT_EQ(m_Names, expected);

    // The loops follow their objects; the rotor sits where its object is, silent until the first frame.
    EXPECT_EQ(m_Sounds.m_pAmbientSound->m_pAttachedObject, m_Scene.FindObject("Dummy_sound_ambient", 3));
    ExpectVectorNear(D3DXVECTOR3(m_Sounds.m_pAmbientSound->m_vPosition), D3DXVECTOR3(1, 2, 3));
    ExpectVectorNear(D3DXVECTOR3(m_Sounds.m_pGraveyardSound->m_vPosition), D3DXVECTOR3(-5, 8, 1));
    EXPECT_EQ(m_Sounds.m_pRotorSound->m_pAttachedObject, nullptr);
    ExpectVectorNear(D3DXVECTOR3(m_Sounds.m_pRotorSound->m_vPosition), D3DXVECTOR3(20, 30, 12));
    EXPECT_EQ(m_Sounds.m_pRotorSound->m_uVolume, 0u);

    // Emitters by whole name, in name order.
    const std::vector<Object*> ravens = {m_Scene.FindObject("Dummy_sound_ravens01", 3),
                                         m_Scene.FindObject("Dummy_sound_ravens02", 3)};
    EXPECT_EQ(m_Sounds.m_RavenSounds.m_Emitters.m_Items, ravens);
    // Only one owl remains: xDummy_sound_owl01 has the name in its middle, and the whole name has
    // to match.
    EXPECT_EQ(m_Sounds.m_OwlSounds.m_Emitters.m_Items,
              (std::vector<Object*>{m_Scene.FindObject("Dummy_sound_owl_edge", 3)}));
    EXPECT_EQ(m_Sounds.m_WolfSounds.m_Emitters.m_Items.size(), 1u);
    EXPECT_EQ(m_Sounds.m_RavenSounds.m_Sounds.m_Items.size(), 6u);
    EXPECT_EQ(m_Sounds.m_WolfSounds.m_Sounds.m_Items.size(), 3u);
}

TEST_F(WorldSoundsTest, DistancesSchedulesAndRolloffFollowTheParameters)
{
    Load();
    EXPECT_FLOAT_EQ(m_Sounds.m_pGraveyardSound->m_dsBufferParams.flMinDistance, 30.0f);
    EXPECT_FLOAT_EQ(m_Sounds.m_pAmbientSound->m_dsBufferParams.flMinDistance, 20.0f);
    EXPECT_FLOAT_EQ(m_Sounds.m_RavenSounds.m_Sounds.m_Items[0]->m_dsBufferParams.flMinDistance, 30.0f);
    // Index 5 is the last of the six owl sounds, and index 2 below the last of the three wolves,
    // which shows that the distance reaches the end of each list.
    EXPECT_FLOAT_EQ(m_Sounds.m_OwlSounds.m_Sounds.m_Items[5]->m_dsBufferParams.flMinDistance, 10.0f);
    EXPECT_FLOAT_EQ(m_Sounds.m_WolfSounds.m_Sounds.m_Items[2]->m_dsBufferParams.flMinDistance, 50.0f);
    EXPECT_FLOAT_EQ(m_Sounds.m_OwlSounds.m_fMinTime, 20.0f);
    EXPECT_FLOAT_EQ(m_Sounds.m_OwlSounds.m_fMaxTime, 30.0f);
    EXPECT_EQ(m_Sounds.m_RavenSounds.m_nMaxRepeats, 2);
    EXPECT_EQ(m_Sounds.m_WolfSounds.m_nMaxRepeats, 1);
    // There is one timer for each sound that may play at the same time, here 1.
    EXPECT_EQ(m_Sounds.m_WolfSounds.m_VoiceTimers.size(), 1u);
    // The rolloff factor was missing: created with 1.
    EXPECT_FLOAT_EQ(*m_Tuning.GetValuePtr("Sounds.RolloffFactor"), 1.0f);
    EXPECT_FLOAT_EQ(g_dsListenerParams.flRolloffFactor, 1.0f);

    *m_Tuning.GetValuePtr("Sounds.Raven.NumSimultaneousSounds") = 3.9f;
    *m_Tuning.GetValuePtr("Sounds.Owl.MaxLoopRange") = 0;
    *m_Tuning.GetValuePtr("Sounds.RolloffFactor") = 2.5f;
    // Settings can be applied again after loading. The count 3.9 is cut to 3 and the timer list
    // grows from one to three.
    m_Sounds.ApplySoundSettings(m_Tuning);
    EXPECT_EQ(m_Sounds.m_RavenSounds.m_VoiceTimers.size(), 3u);
    EXPECT_EQ(m_Sounds.m_OwlSounds.m_nMaxRepeats, 0);
    // A maximum of 0 repeats still yields 1, so a call is played at least once.
    EXPECT_EQ(m_Sounds.m_OwlSounds.RandomRepeats(), 1);
    EXPECT_FLOAT_EQ(g_dsListenerParams.flRolloffFactor, 2.5f);
}

TEST_F(WorldSoundsTest, LoopsStartOnTheFirstFrameOnly)
{
    Load();
    // The flag belongs to the caller. Update starts the loops while it is false and sets it to
    // true, so the same variable has to be passed on every frame.
    bool started = false;
    m_Sounds.Update(started);
    EXPECT_TRUE(started);
    for (SoundObject* loop : {m_Sounds.m_pRotorSound, m_Sounds.m_pGraveyardSound, m_Sounds.m_pAmbientSound}) {
        EXPECT_EQ(loop->m_bLooping, 1);
        EXPECT_EQ(loop->m_bPlaying, 1);
        // Stopped by hand, so that a second start by the next Update would show as a playing loop.
        loop->Stop();
    }
    m_Sounds.Update(started);
    EXPECT_EQ(m_Sounds.m_pAmbientSound->m_bPlaying, 0);
}

TEST_F(WorldSoundsTest, WithoutObjectsTheLoopsStayWhereTheyStartAndNoCallSounds)
{
    Scene empty;
    // Loads again from a scene without objects. The sounds themselves are still created, since
    // loading them does not depend on the objects; only the attachments and the emitters are
    // missing.
    m_Sounds.Load(empty, m_Tuning, [this](const std::string&) {
        m_Loaded.push_back(std::make_unique<SoundObject>());
        m_Loaded.back()->Create(0, m_Path.c_str(), 0, true, false);
        return m_Loaded.back().get();
    });
    EXPECT_EQ(m_Sounds.m_pAmbientSound->m_pAttachedObject, nullptr);
    EXPECT_TRUE(m_Sounds.m_RavenSounds.m_Emitters.m_Items.empty());
    bool started = false;
    // 2000 frames of 0.04 s make 80 s, longer than the longest wait in the tuning, the wolf's 60
    // s. Every schedule has thus had time to come due, and an empty emitter list must still
    // produce no call.
    for (int frame = 0; frame < 2000; ++frame) {
        m_Sounds.Update(started);
        m_Clock.Advance(0.04);
    }
    EXPECT_TRUE(m_Sounds.m_RavenSounds.m_ActiveCalls.empty());
    EXPECT_TRUE(m_Sounds.m_WolfSounds.m_ActiveCalls.empty());
}

} // namespace
