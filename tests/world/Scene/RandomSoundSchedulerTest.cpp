// The random call schedules on the fixed-step clock, with real sound objects on
// OpenAL Soft's null output: voices and pauses, no call twice in a row and all
// calls before any again, repeats (a range of 0 included), calls that follow
// their emitter, and nothing at all without emitters or sounds.
#include "SceneTestSupport.h"
#include "SoundFixtures.h"

#include "Scene/Object.h"
#include "Scene/RandomSoundScheduler.h"
#include "SoundDevice.h"
#include "SoundObject.h"

#include <windows.h>

#include <memory>
#include <set>

using namespace SoundFixtures;

namespace {

class RandomSoundSchedulerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kNullOutput);
        ASSERT_EQ(InitDirectSound(nullptr), S_OK);
        srand(5);
        // Calls of 0.2 s, so that a call is over long before the next pause ends.
        m_Path = Write("call.wav", Wave(PcmFormat(1, 22050, 16), Pattern(4410 * 2)));
    }
    void TearDown() override
    {
        m_Sounds.clear();
        ReleaseDirectSound();
    }

    SoundObject* AddSound()
    {
        m_Sounds.push_back(std::make_unique<SoundObject>());
        EXPECT_EQ(m_Sounds.back()->Create(0, m_Path.c_str(), 0, true, false), S_OK);
        m_Scheduler.m_Sounds.Add(m_Sounds.back().get());
        return m_Sounds.back().get();
    }
    Object* AddEmitter(float x, float y, float z)
    {
        m_Emitters.push_back(std::make_unique<Object>("Dummy_sound_ravens0" + std::to_string(m_Emitters.size())));
        m_Emitters.back()->m_mWorld = Translation(x, y, z);
        m_Scheduler.m_Emitters.Add(m_Emitters.back().get());
        return m_Emitters.back().get();
    }
    // Runs the schedule at 25 frames a second for the given time and returns
    // the sound of every call that started.
    std::vector<SoundObject*> Run(double seconds)
    {
        std::vector<SoundObject*> calls;
        for (double t = 0; t < seconds; t += 0.04) {
            const int before = int(m_Scheduler.m_Sounds.m_UseCounts.empty() ? 0 : TotalUses());
            m_Scheduler.Update();
            // Voices that start on the same frame count one call each.
            for (int k = before; k < TotalUses(); ++k)
                calls.push_back(m_Scheduler.m_Sounds.m_Items[size_t(m_Scheduler.m_Sounds.m_nSelected)]);
            m_Clock.Advance(0.04);
        }
        return calls;
    }
    int TotalUses()
    {
        int total = 0;
        for (int count : m_Scheduler.m_Sounds.m_UseCounts)
            total += count;
        return total;
    }

    ManualSceneClock m_Clock;
    CRandomSoundScheduler m_Scheduler;
    std::string m_Path;
    std::vector<std::unique_ptr<SoundObject>> m_Sounds;
    std::vector<std::unique_ptr<Object>> m_Emitters;
};

TEST_F(RandomSoundSchedulerTest, SixSoundsAllSoundBeforeAnyAgainAndNeverTwiceInARow)
{
    AddEmitter(0, 0, 0);
    for (int i = 0; i < 6; ++i)
        AddSound();
    m_Scheduler.m_fMinTime = 1.0f;
    m_Scheduler.m_fMaxTime = 2.0f;
    m_Scheduler.SetNumSimultaneousSounds(1);
    const std::vector<SoundObject*> calls = Run(60);
    ASSERT_GE(calls.size(), 24u);
    for (size_t i = 0; i + 6 <= 24; i += 6) {
        std::set<SoundObject*> round(calls.begin() + std::ptrdiff_t(i), calls.begin() + std::ptrdiff_t(i + 6));
        EXPECT_EQ(round.size(), 6u) << "round from call " << i;
    }
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_NE(calls[i], calls[i - 1]) << "call " << i;
}

TEST_F(RandomSoundSchedulerTest, VoicesAndPausesFollowTheSettings)
{
    AddEmitter(0, 0, 0);
    for (int i = 0; i < 6; ++i)
        AddSound();
    const struct {
        int voices;
        float minTime, maxTime;
        size_t fewest, most; // calls in 60 s
    } cases[] = {
        {1, 10, 20, 3, 6}, // the first after 0..10 s, then every 10..20 s
        {3, 10, 20, 9, 18}, // three voices on their own
        {0, 10, 20, 0, 0}, // none
        {1, 20, 10, 2, 6}, // bounds the wrong way round: pauses from 10 to 20 s
    };
    for (const auto& c : cases) {
        for (auto& count : m_Scheduler.m_Sounds.m_UseCounts)
            count = 0;
        m_Scheduler.m_fMinTime = c.minTime;
        m_Scheduler.m_fMaxTime = c.maxTime;
        m_Scheduler.SetNumSimultaneousSounds(c.voices);
        EXPECT_EQ(m_Scheduler.m_VoiceTimers.size(), size_t(c.voices));
        const size_t calls = Run(60).size();
        EXPECT_GE(calls, c.fewest) << c.voices << " voices, " << c.minTime << ".." << c.maxTime;
        EXPECT_LE(calls, c.most) << c.voices << " voices, " << c.minTime << ".." << c.maxTime;
    }
}

TEST_F(RandomSoundSchedulerTest, RepeatsStayInTheirRangeAndARangeOfZeroPlaysOnce)
{
    const struct {
        int minRepeats, maxRepeats;
        std::set<int> expected;
    } cases[] = {{1, 1, {1}}, {1, 2, {1, 2}}, {1, 0, {1}}, {2, 5, {2, 3, 4, 5}}};
    for (const auto& c : cases) {
        m_Scheduler.m_nMinRepeats = c.minRepeats;
        m_Scheduler.m_nMaxRepeats = c.maxRepeats;
        std::set<int> seen;
        for (int i = 0; i < 200; ++i)
            seen.insert(m_Scheduler.RandomRepeats());
        EXPECT_EQ(seen, c.expected) << c.minRepeats << ".." << c.maxRepeats;
    }
}

TEST_F(RandomSoundSchedulerTest, ACallSoundsAtItsEmitterAndFollowsIt)
{
    Object* emitter = AddEmitter(10, 20, 3);
    SoundObject* sound = AddSound();
    m_Scheduler.m_fMinTime = 0.0f;
    m_Scheduler.m_fMaxTime = 30.0f;
    m_Scheduler.m_nMaxRepeats = 0; // "MaxLoopRange" 0
    m_Scheduler.SetNumSimultaneousSounds(1);
    m_Clock.Advance(0.04);
    m_Scheduler.Update();
    ASSERT_EQ(m_Scheduler.m_ActiveCalls.size(), 1u);
    EXPECT_EQ(sound->m_iRemainingPlays, 1);
    ExpectVectorNear(D3DXVECTOR3(sound->m_vPosition), D3DXVECTOR3(10, 20, 3));
    // DirectSound takes (x, z, y).
    D3DVECTOR position{};
    ASSERT_EQ(sound->m_pDS3DBuffer->GetPosition(&position), S_OK);
    EXPECT_FLOAT_EQ(position.y, 3.0f);
    EXPECT_FLOAT_EQ(position.z, 20.0f);

    emitter->m_mWorld = Translation(-4, 2, 1);
    m_Scheduler.Update();
    ExpectVectorNear(D3DXVECTOR3(sound->m_vPosition), D3DXVECTOR3(-4, 2, 1));

    // Once it has ended, the call leaves the list.
    sound->Stop();
    sound->m_iRemainingPlays = 0;
    m_Scheduler.Update();
    EXPECT_TRUE(m_Scheduler.m_ActiveCalls.empty());
}

TEST_F(RandomSoundSchedulerTest, WithoutEmittersOrSoundsNothingPlays)
{
    AddSound();
    m_Scheduler.m_fMaxTime = 1.0f;
    m_Scheduler.SetNumSimultaneousSounds(2);
    EXPECT_TRUE(Run(5).empty());
    EXPECT_TRUE(m_Scheduler.m_ActiveCalls.empty());
}

} // namespace
