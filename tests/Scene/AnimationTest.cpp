// Key-frame animation against hand-computed values: the frame grid, playback
// with loops, offsets, speeds and reversed ranges, blends, events and frame
// callbacks on the object's own clock.
#include "SceneTestSupport.h"

#include "Scene/Object.h"
#include "Utils/Log.h"

namespace {

class Animation : public testing::Test {
protected:
    // Steps the animation once with the clock at the given scene time.
    void StepAt(Object& object, double time)
    {
        m_Clock.Set(time);
        object.UpdateTransform(Identity());
    }
    static float X(const Object& object) { return object.m_mLocal._41; }

    ManualSceneClock m_Clock;
};

// Moves along x from 0 to 10 over one second.
Object MakeSlide()
{
    return Object(MakeProperties("Slide", {{0, Translation(0, 0, 0)}, {1000, Translation(10, 0, 0)}}));
}

TEST_F(Animation, FramesThirtyThreeApartLieOnTheThirtiethsGrid)
{
    Object object(MakeProperties("Walk", {{0, Identity()}, {33, Identity()}, {66, Identity()}, {99, Identity()}}));
    EXPECT_FLOAT_EQ(object.m_fTimeStep, 33.33333f);
    EXPECT_EQ(object.m_FrameIndex, (std::vector<int>{0, 1, 2, 3}));
    ASSERT_EQ(object.m_pKeyTimes->size(), 4u);
    const float expected[] = {0, 0.033f, 0.067f, 0.1f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ((*object.m_pKeyTimes)[i], expected[i]);
}

TEST_F(Animation, OtherSpacingsTakeTheStepFromTheAnimationEnd)
{
    struct {
        std::vector<int> times;
        float step;
        std::vector<int> table;
        std::vector<float> keyTimes;
    } const cases[] = {
        {{0, 34, 68, 102}, 34, {0, 1, 2, 3}, {0, 0.034f, 0.068f, 0.102f}},
        {{0, 50, 100}, 50, {0, 1, 2}, {0, 0.05f, 0.1f}},
        // An uneven gap gets as many table entries as the smallest gap fits.
        {{0, 50, 150}, 50, {0, 1, 1, 2}, {0, 0.05f, 0.15f}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<int, D3DXMATRIX>> frames;
        for (int time : c.times)
            frames.push_back({time, Identity()});
        Object object(MakeProperties("Object", frames));
        EXPECT_FLOAT_EQ(object.m_fTimeStep, c.step);
        EXPECT_EQ(object.m_FrameIndex, c.table);
        for (size_t i = 0; i < c.keyTimes.size(); ++i)
            EXPECT_FLOAT_EQ((*object.m_pKeyTimes)[i], c.keyTimes[i]);
    }
}

TEST_F(Animation, PlaybackBlendsKeysElementByElement)
{
    Object slide = MakeSlide();
    slide.StartAnimation(0, 1000, 1.0f, -1, false, false, 0);
    StepAt(slide, 0.25);
    EXPECT_NEAR(X(slide), 2.5f, 1e-4f);
    StepAt(slide, 0.6);
    EXPECT_NEAR(X(slide), 6.0f, 1e-4f);
    // Endless: 1.25 seconds in is a quarter into the second run.
    StepAt(slide, 1.25);
    EXPECT_NEAR(X(slide), 2.5f, 1e-4f);
    EXPECT_TRUE(slide.IsAnimationStarted(false));
}

TEST_F(Animation, UnchangedClockLeavesTheLocalTransformAlone)
{
    Object slide = MakeSlide();
    slide.StartAnimation(0, 1000, 1.0f, -1, false, false, 0);
    StepAt(slide, 0.5);
    slide.m_mLocal._42 = 3; // a change made between two steps
    StepAt(slide, 0.5);
    EXPECT_EQ(slide.m_mLocal._42, 3);
}

TEST_F(Animation, LoopsEndOnTheStartOrEndPose)
{
    struct {
        bool returnToStart;
        float finalX;
    } const cases[] = {{true, 0}, {false, 10}};
    for (const auto& c : cases) {
        m_Clock.Set(0);
        Object slide = MakeSlide();
        slide.StartAnimation(0, 1000, 1.0f, 2, false, c.returnToStart, 0);
        StepAt(slide, 1.5);
        EXPECT_TRUE(slide.IsAnimationStarted(false));
        EXPECT_NEAR(X(slide), 5, 1e-4f);
        StepAt(slide, 2.2);
        EXPECT_FALSE(slide.IsAnimationStarted(false));
        EXPECT_NEAR(X(slide), c.finalX, 1e-4f);
        StepAt(slide, 2.7); // stopped: nothing moves
        EXPECT_NEAR(X(slide), c.finalX, 1e-4f);
        EXPECT_EQ(slide.GetAnimationProgress(), 0);
    }
}

TEST_F(Animation, SpeedOffsetAndRangeShapeThePosition)
{
    struct {
        const char* name;
        unsigned from, to;
        float speed, offset;
        double time;
        float x;
    } const cases[] = {
        {"double speed", 0, 1000, 2.0f, 0, 0.25, 5},
        {"offset 500 ms", 0, 1000, 1.0f, 500, 0.1, 6},
        {"middle range", 250, 750, 1.0f, 0, 0.1, 3.5f},
        // Backwards ranges run from the from position for last key time - (from - to).
        {"to before from", 750, 250, 1.0f, 0, 0.1, 8.5f},
        {"to before from, past the end", 750, 250, 1.0f, 0, 0.3, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_Clock.Set(0);
        Object slide = MakeSlide();
        slide.StartAnimation(c.from, c.to, c.speed, -1, false, false, c.offset);
        StepAt(slide, c.time);
        EXPECT_NEAR(X(slide), c.x, 1e-4f);
    }
}

TEST_F(Animation, BlendRunsFromItsMatrixToTheNextKeyThenPlaysOn)
{
    Object slide = MakeSlide();
    slide.StartAnimation(0, 1000, 1.0f, -1, false, false, 0);
    slide.StartBlend(Translation(0, 0, 100), 0.5f);
    StepAt(slide, 0.25);
    // Halfway through the blend: the mean of (0, 0, 100) and the key at 1 s.
    EXPECT_NEAR(X(slide), 5, 1e-4f);
    EXPECT_NEAR(slide.m_mLocal._43, 50, 1e-4f);
    StepAt(slide, 0.75);
    // The blend's half second is taken off the clock: playback is 0.25 s in.
    EXPECT_NEAR(X(slide), 2.5f, 1e-4f);
    EXPECT_NEAR(slide.m_mLocal._43, 0, 1e-4f);
    EXPECT_FALSE(slide.m_Animation.bBlend);
}

TEST_F(Animation, EventsFireWhenPlaybackPassesThem)
{
    Object slide = MakeSlide();
    std::vector<std::pair<DWORD, float>> fired;
    auto record = [&fired](DWORD value, Object* object, float time) {
        EXPECT_EQ(object->m_sName, "Slide");
        fired.push_back({value, time});
    };
    slide.m_AnimationEvents.push_back({0.0f, record, 7});
    slide.m_AnimationEvents.push_back({0.5f, record, 9});
    slide.m_AnimationEvents.push_back({2.0f, record, 11}); // outside the played range: never
    slide.StartAnimation(0, 1000, 1.0f, -1, false, false, 0);

    const struct {
        double time;
        std::vector<std::pair<DWORD, float>> fired;
    } steps[] = {
        {0.3, {}},          {0.6, {{9, 0.6f}}}, {1.0, {{7, 0.0f}}}, // the position wraps onto the start exactly
        {1.7, {{9, 0.7f}}}, {2.4, {{7, 0.4f}}}, // wrapped past the start
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.time);
        fired.clear();
        StepAt(slide, step.time);
        ASSERT_EQ(fired.size(), step.fired.size());
        for (size_t i = 0; i < fired.size(); ++i) {
            EXPECT_EQ(fired[i].first, step.fired[i].first);
            EXPECT_NEAR(fired[i].second, step.fired[i].second, 1e-5f);
        }
    }
}

TEST_F(Animation, FrameCallbacksRunWhileTheirKeyIsCurrent)
{
    Object walk(MakeProperties("Walk", {{0, Identity()}, {500, Identity()}, {1000, Identity()}}));
    int calls = 0;
    walk.m_FrameCallbacks.push_back({1, [&calls] { ++calls; }});
    walk.StartAnimation(0, 1000, 1.0f, -1, false, false, 0);
    const struct {
        double time;
        int calls;
    } steps[] = {{0.3, 0}, {0.6, 1}, {0.9, 2}, {1.2, 2}};
    for (const auto& step : steps) {
        StepAt(walk, step.time);
        EXPECT_EQ(calls, step.calls) << step.time;
    }
}

TEST_F(Animation, ProgressAndMatrixFrames)
{
    Object slide = MakeSlide();
    EXPECT_EQ(slide.GetAnimationProgress(), 1); // never started: 0 / 0
    slide.StartAnimation(0, 1000, 1.0f, -1, false, false, 0);
    m_Clock.Set(0.25);
    EXPECT_NEAR(slide.GetAnimationProgress(), 0.25f, 1e-5f);

    const Object::MatrixFrameRecord* frame = slide.GetMatrixFrame(1);
    EXPECT_FLOAT_EQ(frame->fTime, 1.0f);
    EXPECT_EQ(frame->Matrix._41, 10);
    frame = slide.GetMatrixFrame(2);
    EXPECT_EQ(frame->fTime, 0);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&frame->Matrix));
}

TEST_F(Animation, ChildrenStartWithTheirParentEvenWhenTheParentCannot)
{
    Object parent(MakeProperties("Still", {{0, Identity()}}));
    Object follower = MakeSlide(), loner = MakeSlide();
    parent.AddChild(&follower);
    parent.AddChild(&loner);
    loner.SetStartAnimationFromParent(false, false);
    parent.m_bStatic = true;
    parent.StartAnimation(0, 1000, 1.0f, -1, true, false, 0);
    EXPECT_FALSE(parent.IsAnimationStarted(false));
    EXPECT_TRUE(parent.IsAnimationStarted(true));
    EXPECT_TRUE(follower.IsAnimationStarted(false));
    EXPECT_FALSE(loner.IsAnimationStarted(false));
    EXPECT_FALSE(parent.m_bStatic);

    parent.SetAnimationSpeed(3);
    EXPECT_EQ(follower.m_Animation.Clock.GetSpeed(), 3);
    EXPECT_EQ(loner.m_Animation.Clock.GetSpeed(), 3);
}

TEST_F(Animation, KeyFramesOutOfOrderAreLeftOut)
{
    size_t mark = MainLog.GetText().size();
    Object object(MakeProperties("Jumble", {{0, Translation(0, 0, 0)},
                                            {500, Translation(5, 0, 0)},
                                            {500, Translation(99, 0, 0)},
                                            {200, Translation(99, 0, 0)},
                                            {1000, Translation(10, 0, 0)}}));
    EXPECT_EQ(object.GetKeyFrameCount(), 3u);
    EXPECT_NE(MainLog.GetText().find("Object Jumble: key frame at 500 ms does not follow 500 ms, left out", mark),
              std::string::npos);
    object.StartAnimation(0, 1000, 1.0f, -1, false, false, 0);
    StepAt(object, 0.75);
    EXPECT_NEAR(X(object), 7.5f, 1e-4f);
}

TEST_F(Animation, DegenerateTimeLinesNeverDivideByZero)
{
    // No animation end: the step falls back to the frame spacing, and every
    // position lies at or past the end, so the last key shows.
    ScenePack::ObjectProperties noEnd = MakeProperties("NoEnd", {{0, Identity()}, {50, Translation(10, 0, 0)}});
    noEnd.clear_animtimeend();
    Object object(noEnd);
    EXPECT_FLOAT_EQ(object.m_fTimeStep, 50);
    object.StartAnimation(0, 50, 1.0f, -1, false, false, 0);
    StepAt(object, 0.01);
    EXPECT_EQ(X(object), 10);

    // On the thirtieths grid an end past the last key would index beyond the
    // table; those positions hold the last key.
    ScenePack::ObjectProperties lateEnd = MakeProperties("LateEnd", {{0, Identity()}, {33, Translation(10, 0, 0)}});
    lateEnd.set_animtimeend(5000);
    Object late(lateEnd);
    late.StartAnimation(0, 4000, 1.0f, -1, false, false, 0);
    StepAt(late, 3.0);
    EXPECT_EQ(X(late), 10);

    // A backwards range longer than the animation has no length: not started.
    Object slide = MakeSlide();
    size_t mark = MainLog.GetText().size();
    slide.StartAnimation(1000, 0, 1.0f, -1, false, false, 0);
    EXPECT_FALSE(slide.IsAnimationStarted(false));
    EXPECT_NE(MainLog.GetText().find("has no length", mark), std::string::npos);

    // A time line that would need billions of table entries is refused.
    Object huge(MakeProperties("Huge", {{0, Identity()}, {1, Identity()}, {2000000000, Identity()}}));
    EXPECT_EQ(huge.GetKeyFrameCount(), 1u);
    EXPECT_EQ(huge.m_FrameIndex.size(), 1u);
}

} // namespace
