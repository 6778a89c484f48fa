// Geometry objects' mesh animation: the frame pair and blend at the clock's
// position, loops, and positions outside the frame times.
#include "MeshTestSupport.h"
#include "SceneTestSupport.h"

#include "Scene/GeomObject.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Mesh animation positions on the fixed-step clock; frames at the given
// pack times (milliseconds).
std::unique_ptr<GeomObject> MakeAnimated(const std::vector<int>& times)
{
    ScenePack::GeomObject pack;
    *pack.mutable_object() = MakeProperties("Flag", {{0, Identity()}});
    for (int time : times)
        *PackWriter::AddMeshFrame(pack, time)->add_mesh() = MakeQuadMesh();
    return std::make_unique<GeomObject>(pack, false);
}

TEST(MeshAnimation, FramePairAndBlendFollowTheClock)
{
    ManualSceneClock clock;
    const struct {
        const char* name;
        std::vector<int> frames;
        unsigned from, to;
        int loops;
        double at;           // clock seconds after the start
        unsigned index;
        float blend;
        bool playing;
    } cases[] = {
        {"first pair", {0, 1000, 2000}, 0, 2000, -1, 0.5, 0, 0.5f, true},
        {"second pair", {0, 1000, 2000}, 0, 2000, -1, 1.5, 1, 0.5f, true},
        {"loop wraps", {0, 1000, 2000}, 0, 2000, -1, 2.25, 0, 0.25f, true},
        {"stops at the last frame", {0, 1000, 2000}, 0, 2000, 1, 2.0, 1, 1.0f, false},
        {"clock behind its start wraps", {0, 1000, 2000}, 0, 2000, -1, -0.5, 1, 0.5f, true},
        {"before the first frame time", {1000, 2000, 3000}, 0, 3000, -1, 0.0, 0, 0.0f, true},
        {"uneven frames", {0, 100, 2000}, 0, 2000, -1, 1.05, 1, 0.5f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto flag = MakeAnimated(c.frames);
        clock.Set(10);
        flag->StartMeshAnimation(c.from, c.to, 0, 1.0f, c.loops, false);
        clock.Set(10 + c.at);
        unsigned index = 99;
        float blend = -1;
        EXPECT_TRUE(flag->GetMeshFrame(&index, &blend, nullptr));
        EXPECT_EQ(index, c.index);
        EXPECT_NEAR(blend, c.blend, 1e-4f);
        EXPECT_EQ(flag->m_MeshAnimation.bPlaying, c.playing);
    }
}

TEST(MeshAnimation, OneFrameOrAnEmptyRangeDoesNotPlay)
{
    ManualSceneClock clock;
    auto still = MakeAnimated({0});
    still->StartMeshAnimation(0, 1000, 0, 1.0f, -1, false);
    EXPECT_FALSE(still->m_MeshAnimation.bPlaying);
    auto flag = MakeAnimated({0, 1000});
    flag->StartMeshAnimation(500, 500, 0, 1.0f, -1, false);
    unsigned index = 7;
    float blend = 0;
    EXPECT_FALSE(flag->GetMeshFrame(&index, &blend, nullptr));
    EXPECT_EQ(index, 0u);
}

} // namespace
