// The steam simulation without a device: births per step, fading by age,
// drag, the shared fixed-step clock with its carried remainder, the tuning
// of rates into intervals, the table square root, and the scene's warm-up.
#include "TuningTestSupport.h"
#include "Atmosphere/SteamEmitter.h"
#include "Atmosphere/SteamParticleParams.h"
#include "Atmosphere/SteamParticleRenderer.h"
#include "Atmosphere/SteamParticleSimpleList.h"
#include "Atmosphere/SteamSources.h"

#include "MemoryStorage.h"
#include "Scene/Object.h"
#include "Scene/Scene.h"
#include "Utils/MainStorage.h"
#include "Utils/TuningControl/TuningControl.h"

#include <Random.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

class SteamSimulationTest : public testing::Test {
protected:
    // The emitter takes pointers to the parameters and the dummy, and the list takes pointers to
    // the emitter and the parameters. Members are built in declaration order, so m_Params,
    // m_Dummy, m_Emitter and m_List must stay declared in that order.
    SteamSimulationTest()
        : m_Dummy(std::string("Dummy_cauldron01"))
        , m_Emitter(&m_Params, &m_Dummy)
        , m_List(&m_Emitter, &m_Params)
    {
        // The random seed and the step remainder are shared by the whole program, so both are
        // reset to keep one test from changing the next.
        srand(1);
        SteamStepRemainder = 0;
        // The position differs on every axis, so the birth test can tell the dummy's placement
        // from the origin.
        D3DXMatrixTranslation(&m_Dummy.m_mWorld, 10, 20, 1);
        // The cauldron's rates; everything else at construction values.
        m_Params.SetupTuning("Steam.Dummy_cauldron01", &m_Tuning);
        SetTuning(m_Tuning, "Steam.Dummy_cauldron01.ParticlesPerSecondMin", 77);
        SetTuning(m_Tuning, "Steam.Dummy_cauldron01.ParticlesPerSecondMax", 88);
    }
    TuningControl m_Tuning;
    SteamParticleParams m_Params;
    Object m_Dummy;
    CSteamEmitter m_Emitter;
    CSteamParticleSimpleList m_List;
};

TEST_F(SteamSimulationTest, RatesBecomeIntervalsAndEveryStepAfterTheFirstBearsThree)
{
    // The lower rate gives the longer interval, so From (about 0.0130 s) is larger than To (about
    // 0.0114 s).
    EXPECT_FLOAT_EQ(m_Params.m_fEmitIntervalFrom, 1.0f / 77);
    EXPECT_FLOAT_EQ(m_Params.m_fEmitIntervalTo, 1.0f / 88);
    // The first step's count is left unchecked; the rule of three holds from the second step on.
    m_Emitter.GetEmitCount(0.03f);
    // A step of 0.03 s holds only 2.3 to 2.6 of these intervals, yet it must bear 3, so the count
    // is not simply the step divided by the interval and rounded down.
    for (int step = 0; step < 200; ++step)
        ASSERT_EQ(m_Emitter.GetEmitCount(0.03f), 3) << step;
}

TEST_F(SteamSimulationTest, AStepShorterThanTheIntervalBearsNothingAndKeepsTheTime)
{
    // The accumulator runs 0.005, 0.010, 0.015, and only the third value reaches 0.012, giving one
    // birth. The 0.003 s left over is not carried into the next step.
    m_Emitter.m_fInterval = 0.012f;
    EXPECT_EQ(m_Emitter.GetEmitCount(0.005f), 0);
    EXPECT_FLOAT_EQ(m_Emitter.m_fAccumulator, 0.005f);
    EXPECT_EQ(m_Emitter.GetEmitCount(0.005f), 0);
    EXPECT_EQ(m_Emitter.GetEmitCount(0.005f), 1);
    EXPECT_FLOAT_EQ(m_Emitter.m_fAccumulator, 0) << "time beyond the last birth is dropped";
}

TEST_F(SteamSimulationTest, RatesOfZeroGiveAThousandSecondInterval)
{
    // A rate of 0 has no reciprocal, so the interval falls back to 1000 s. The 1000 steps below
    // cover only 30 s, too little for a birth.
    SetTuning(m_Tuning, "Steam.Dummy_cauldron01.ParticlesPerSecondMin", 0);
    SetTuning(m_Tuning, "Steam.Dummy_cauldron01.ParticlesPerSecondMax", 0);
    EXPECT_FLOAT_EQ(m_Params.m_fEmitIntervalFrom, 1000);
    EXPECT_FLOAT_EQ(m_Params.m_fEmitIntervalTo, 1000);
    m_Emitter.GetEmitCount(0.03f);
    for (int step = 0; step < 1000; ++step)
        ASSERT_EQ(m_Emitter.GetEmitCount(0.03f), 0);
}

TEST_F(SteamSimulationTest, ParticlesFadeInAndOutByAge)
{
    SteamParticleData particle;
    particle.m_fLifeTime = 6;
    particle.m_fStartTransparenceTime = 2;
    particle.m_fEndTransparenceTime = 2;
    // With a life of 6 s and 2 s at each end, the fade rises as age / 2, stays at 1 and then falls
    // as (6 - age) / 2. Age 5 therefore gives 0.5.
    const std::pair<float, float> cases[] = {{0, 0}, {1, 0.5f}, {2, 1}, {3, 1}, {4, 1}, {5, 0.5f}};
    for (const auto& [age, fade] : cases) {
        particle.m_fAge = age;
        EXPECT_NEAR(CSteamParticleSimpleList::Fade(particle), fade, 1e-6f) << age;
    }

    // Through the list: max transparence 0.5, one particle, life 6 s, no births after it.
    SetTuning(m_Tuning, "Steam.Dummy_cauldron01.ParticleLifeTimeFrom", 6);
    SetTuning(m_Tuning, "Steam.Dummy_cauldron01.ParticleLifeTimeTo", 6);
    SetTuning(m_Tuning, "Steam.Dummy_cauldron01.ParticleStartTransparenceTime", 2);
    SetTuning(m_Tuning, "Steam.Dummy_cauldron01.ParticleEndTransparenceTime", 2);
    SetTuning(m_Tuning, "Steam.Dummy_cauldron01.ParticleMaxTransparence", 0.5f);
    // The zero rates must be in place before the birth, so that the interval following it is 1000
    // s and the list stays at one particle.
    SetTuning(m_Tuning, "Steam.Dummy_cauldron01.ParticlesPerSecondMin", 0);
    SetTuning(m_Tuning, "Steam.Dummy_cauldron01.ParticlesPerSecondMax", 0);
    // One birth, at the second step.
    m_Emitter.m_fInterval = 0.6f;
    m_List.Update(0.5f);
    EXPECT_EQ(m_List.GetCount(), 0u);
    m_List.Update(0.5f);
    ASSERT_EQ(m_List.GetCount(), 1u);
    // This reference into the particle array stays valid only while the array does not grow, which
    // the lack of further births ensures.
    const SteamParticleData& p = m_List.m_Particles[0];
    EXPECT_EQ(p.m_fAlpha, 0) << "a newborn has not been stepped yet";
    m_List.Update(0.5f);
    // At age 0.5 the fade is 0.5 / 2 = 0.25, scaled by the maximum transparence of 0.5 to give
    // 0.125.
    EXPECT_NEAR(p.m_fAlpha, 0.5f * 0.25f, 1e-6f);
    for (int i = 0; i < 5; ++i)
        m_List.Update(0.5f);
    EXPECT_NEAR(p.m_fAge, 3, 1e-5f);
    EXPECT_NEAR(p.m_fAlpha, 0.5f, 1e-6f);
    // Four more steps bring the age from 3 to 5, one second before the end, where the fade is back
    // at 0.5 and the alpha at 0.25.
    for (int i = 0; i < 4; ++i)
        m_List.Update(0.5f);
    EXPECT_NEAR(p.m_fAlpha, 0.5f * 0.5f, 1e-5f);
    EXPECT_FALSE(p.m_bDead);
    // Steps of 0.5 add up without rounding error, so the age is exactly 6 after these two. That
    // lets the test pin down that death needs an age above the life time, not equal to it.
    m_List.Update(0.5f);
    m_List.Update(0.5f);
    EXPECT_FALSE(p.m_bDead) << "alive at age 6";
    m_List.Update(0.5f);
    EXPECT_TRUE(p.m_bDead) << "dead after age 6";
    EXPECT_EQ(m_List.GetCount(), 1u) << "the slot stays";
}

TEST_F(SteamSimulationTest, DragSlowsTheParticlesAndGravityLiftsThem)
{
    SetTuning(m_Tuning, "Steam.Dummy_cauldron01.AirDragCoefficient", 1);
    SetTuning(m_Tuning, "Steam.Dummy_cauldron01.Gravity", 0);
    // One particle and no more births.
    m_Emitter.m_fInterval = 1000;
    // The particle is placed in the list directly, without the emitter, so its velocity is known
    // exactly.
    m_List.m_Particles.resize(1);
    SteamParticleData& p = m_List.m_Particles[0];
    p.m_fLifeTime = 100;
    p.m_vVelocity = D3DXVECTOR3(1, 2, 3);
    const D3DXVECTOR3 before = p.m_vPosition;
    // A drag of 1 over 0.03 s multiplies the velocity by 1 - 0.03 = 0.97, so (1, 2, 3) becomes
    // (0.97, 1.94, 2.91).
    m_List.Update(0.03f);
    ASSERT_EQ(m_List.GetCount(), 1u);
    EXPECT_NEAR(p.m_vVelocity.x, 0.97f, 1e-6f) << "3 % per step";
    EXPECT_NEAR(p.m_vVelocity.y, 1.94f, 1e-6f);
    EXPECT_NEAR(p.m_vVelocity.z, 2.91f, 1e-6f);
    EXPECT_NEAR(p.m_vPosition.x - before.x, 0.97f * 0.03f, 1e-6f) << "moved with the new velocity";
    EXPECT_TRUE(p.m_vDrawPosition == p.m_vPosition);

    SetTuning(m_Tuning, "Steam.Dummy_cauldron01.AirDragCoefficient", 0);
    SetTuning(m_Tuning, "Steam.Dummy_cauldron01.Gravity", 2);
    // With drag off, only gravity acts: 2.91 + 2 * 0.5 = 3.91. A positive setting thus accelerates
    // the particle along +z.
    m_List.Update(0.5f);
    EXPECT_NEAR(p.m_vVelocity.z, 3.91f, 1e-5f);
}

TEST_F(SteamSimulationTest, BirthsLieOnTheDiscAndFollowTheDummy)
{
    m_Emitter.m_fAreaRadius = 2;
    // Without dispersion the direction has no random tilt, so the velocity can be checked against
    // the dummy's +z axis alone.
    m_Emitter.m_fDispersionRadius = 0;
    SetTuning(m_Tuning, "Steam.Dummy_cauldron01.ParticleMoveSpeedFrom", 2);
    SetTuning(m_Tuning, "Steam.Dummy_cauldron01.ParticleMoveSpeedTo", 5);
    // Positions and speeds are random, so many samples are checked against bounds with a small
    // allowance for rounding. The height is the same in every sample because the dummy is only
    // moved, not rotated, which keeps the disc level.
    for (int i = 0; i < 500; ++i) {
        SteamEmission emission;
        m_Emitter.Emit(emission);
        const float dx = emission.m_vPosition.x - 10;
        const float dy = emission.m_vPosition.y - 20;
        ASSERT_LE(std::sqrt(dx * dx + dy * dy), 2.0001f);
        ASSERT_FLOAT_EQ(emission.m_vPosition.z, 1);
        // Straight up along the dummy's +z at a speed of 2 to 5.
        ASSERT_NEAR(emission.m_vVelocity.x, 0, 1e-5f);
        ASSERT_GE(emission.m_vVelocity.z, 2 - 1e-4f);
        ASSERT_LE(emission.m_vVelocity.z, 5 + 1e-4f);
    }
}

TEST_F(SteamSimulationTest, DeadSlotsAreReusedBeforeTheListGrows)
{
    SetTuning(m_Tuning, "Steam.Dummy_cauldron01.ParticleLifeTimeFrom", 1);
    SetTuning(m_Tuning, "Steam.Dummy_cauldron01.ParticleLifeTimeTo", 1);
    // 200 steps of 0.03 s make 6 s, several times the life time of 1 s, so births and deaths have
    // balanced by then. About 33 steps' worth of particles are alive at 3 births each, roughly 100
    // slots.
    for (int i = 0; i < 200; ++i)
        m_List.Update(0.03f);
    const unsigned settled = m_List.GetCount();
    // About rate x life time slots.
    EXPECT_GE(settled, 90u);
    EXPECT_LE(settled, 110u);
    for (int i = 0; i < 200; ++i)
        m_List.Update(0.03f);
    // The slack of 3 is one step's births. If dead slots were not reused, the next 200 steps would
    // add about 600.
    EXPECT_LE(m_List.GetCount(), settled + 3);
}

TEST(SteamStepClock, FixedStepsCarryTheirRemainder)
{
    SteamStepRemainder = 0;
    // 0.016 s is less than one 0.03 s step, so it is only carried. The second call makes 0.032 s,
    // which yields one step and leaves 0.002 s.
    EXPECT_EQ(TakeSteamSteps(0.016f), 0);
    EXPECT_NEAR(SteamStepRemainder, 0.016f, 1e-7f);
    EXPECT_EQ(TakeSteamSteps(0.016f), 1);
    EXPECT_NEAR(SteamStepRemainder, 0.002f, 1e-6f);
    // A second of warm-up: 33 steps and about 0.01 s carried.
    SteamStepRemainder = 0;
    EXPECT_EQ(TakeSteamSteps(1.0f), 33);
    EXPECT_NEAR(SteamStepRemainder, 0.01f, 1e-5f);
    // Frames of any length add up to the same steps.
    SteamStepRemainder = 0;
    int steps = 0;
    for (int frame = 0; frame < 300; ++frame)
        steps += TakeSteamSteps(0.01f);
    // 300 frames of 0.01 s are 3 s, or 100 steps. Rounding in the carried remainder can leave the
    // last step just short, hence the allowance of one.
    EXPECT_NEAR(steps, 100, 1);
}

TEST(SteamTableSqrt, MatchesTheSquareRoot)
{
    // Zero is checked by itself and exactly, since the tolerance below is relative to the root and
    // would shrink to nothing.
    EXPECT_EQ(SteamTableSqrt(0), 0);
    for (float x : {1e-6f, 0.01f, 0.25f, 0.5f, 0.7f, 1.0f, 2.0f, 4.0f, 1000.0f})
        EXPECT_NEAR(SteamTableSqrt(x), std::sqrt(x), std::sqrt(x) * 1e-4f) << x;
}

TEST(SteamTuning, MissingKeysAreCreatedWithTheirDefaults)
{
    TuningControl tuning;
    SteamParticleParams params;
    // The tuning control starts empty, so the values checked next are the defaults that
    // SetupTuning stores.
    params.SetupTuning("Steam.Dummy_well_01", &tuning);
    EXPECT_FLOAT_EQ(params.m_fLifeTimeFrom, 10);
    EXPECT_FLOAT_EQ(params.m_fGravity, -9.8f);
    // The default intervals of 0.1 s and 0.05 s stand for 10 and 20 particles a second, the rates
    // which the warm-up test counts on.
    EXPECT_FLOAT_EQ(params.m_fEmitIntervalFrom, 0.1f);
    EXPECT_FLOAT_EQ(params.m_fEmitIntervalTo, 0.05f);
    CSteamParticleRenderer renderer;
    renderer.SetupTuning("Steam.Dummy_well_01", &tuning);
    EXPECT_EQ(renderer.m_uAtlasColumns, 1u) << "an atlas setting of 0 stores 1";
    SetTuning(tuning, "Steam.Dummy_well_01.Renderer.NumWidthParticles", 3.7f);
    // Tuning values are floats, and a whole-number setting drops the fraction: 3.7 gives 3
    // columns, not 4.
    EXPECT_EQ(renderer.m_uAtlasColumns, 3u);
    EXPECT_FLOAT_EQ(renderer.m_ColorHeight2.w, 12000);
    // The dummy may be null here because only SetupTuning is called and no particle is emitted.
    CSteamEmitter emitter(&params, nullptr);
    // The emitter is given its prefix with the closing dot, unlike the parameters and the renderer
    // above.
    emitter.SetupTuning("Steam.Dummy_well_01.Emitter.", &tuning);
    EXPECT_FLOAT_EQ(emitter.m_fAreaRadius, 1000);
    SetTuning(tuning, "Steam.Dummy_well_01.Emitter.DrawDebug", 0.6f);
    // A switch is also set through a float, but 0.6 turns it on, where cutting off the fraction
    // would have given 0.
    EXPECT_TRUE(emitter.m_bDrawDebug);
}

TEST(SteamSources, ThreeDummiesGiveThreeSystemsWarmedUpForFiftySeconds)
{
    CMemoryStorage storage;
    // The storage holds no files, which brings about the missing-texture message checked below. It
    // is a local object, so it has to be unmounted before the test ends.
    Storage::CMainStorage::GetInstance()->Mount(&storage, true);
    Scene scene;
    for (const char* name : {"Dummy_cauldron01", "Dummy_cauldron01_floor", "Dummy_cauldron01_air"})
        scene.AddObject(new Object(std::string(name)));
    TuningControl tuning;
    SteamStepRemainder = 0;
    srand(3);
    SteamSources steam;
    // The mark must precede Setup, which both looks for the texture and runs the warm-up.
    CLogMark mark;
    steam.Setup(scene, tuning);
    Storage::CMainStorage::GetInstance()->Unmount(&storage);
    EXPECT_NE(mark.Text().find("SteamParticle.tga"), std::string::npos) << "the missing texture is reported";
    ASSERT_EQ(steam.m_Renderers.size(), 3u);
    // The scene has no dummy of this name, so no system may be made for it.
    EXPECT_EQ(steam.m_Renderers.count("Dummy_well_01"), 0u);
    EXPECT_TRUE(tuning.Exists("Steam.Dummy_cauldron01_air.Emitter.AreaRadius"));
    // 50 passes of 1 s over three systems: 1666 or 1667 steps of 0.03 s each,
    // so every system holds about rate x life time particles (10 to 20 a second, 10 to 15 s).
    for (const auto& [name, renderer] : steam.m_Renderers) {
        // The systems share one step clock, so a call of 1 s yields 33 or 34 steps depending on
        // the remainder left by the one before: 150 s / 0.03 s = 5000 steps over three systems.
        // Each runs for about 50 s, well past the longest life of 15 s, so its count has settled
        // between about 10 * 10 = 100 and 20 * 15 = 300.
        const unsigned count = renderer->m_pCollection->GetCount();
        EXPECT_GT(count, 100u) << name;
        EXPECT_LT(count, 320u) << name;
    }
}

} // namespace
