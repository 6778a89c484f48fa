// The world scene's first three shots of the generated valley, drawn headless
// on llvmpipe on the fixed-step clock (0.04 s a frame, the testing mode's
// step) through the world scene's own loading, frame update and drawing, and
// compared with the reference images in reference/ under a tolerance. Between
// the pictures only the director and the cameras step (no drawing), so a shot
// of a minute costs one frame.
//
// After an intended change of the pictures, rewrite the references with
//     QUELLMOOR_UPDATE_REFERENCES=1 ctest -R WorldPicture
// and look at them before committing. On a mismatch the frame and a
// difference image go to world-picture-output/ of the build folder.
#include "ValleyWorld.h"

#include "Utils/GlobalTimer.h"
#include "Utils/Log.h"

#include <memory>
#include <set>
#include <string>

namespace {

using namespace FirstPicture;

constexpr UINT kWidth = 640, kHeight = 360;
constexpr int kChannelTolerance = 24;
constexpr double kDifferingShare = 0.02;

class WorldPictureTest : public ValleyWorldTest {
protected:
    WorldPictureTest()
        : ValleyWorldTest(kWidth, kHeight)
    {
    }
};

TEST_F(WorldPictureTest, TheFirstThreeShotsOfTheValley)
{
    // The generated valley comes with the renderer's resources; without it the
    // fixture valley stands in, with references of its own.
    const bool generated = HasGeneratedValley();
    std::unique_ptr<CFixtureValleyMount> fixture;
    if (!generated)
        fixture = std::make_unique<CFixtureValleyMount>();
    const std::string prefix = generated ? "valley-shot-" : "fixture-shot-";

    CQuellmoor world("/TESTINGMODE=3,10,5");
    const size_t logStart = MainLog.GetText().size();
    ASSERT_TRUE(Load(world)) << "the valley did not load or has no shots";
    // Every camera of the valley is a shot or a shadow projector.
    EXPECT_EQ(MainLog.GetText().find("FAILED to match camera name", logStart), std::string::npos)
        << MainLog.GetText().substr(logStart);

    std::set<int> groups;
    for (int shot = 1; shot <= 3; ++shot) {
        // To the middle of the next shot, the director and the cameras stepping alone.
        StepToNextShot(world);
        StepFor(world, world.m_CameraControl.m_fShotDuration / 2);
        ASSERT_NE(world.m_CameraControl.m_pCurrent, nullptr);
        const int group = world.m_CameraControl.m_pCurrent->nGroup;
        groups.insert(group);
        GetGlobalTimer()->Update();
        world.UpdateFrame();
        const Frame frame = Draw(world);
        ASSERT_EQ(frame.width, kWidth);
        const std::string name = prefix + std::to_string(shot);
        EXPECT_EQ(CheckReference(frame, std::string(QUELLMOOR_WORLD_PICTURE_REFERENCES) + "/" + name + ".png",
                                 QUELLMOOR_WORLD_PICTURE_OUTPUT, name, kChannelTolerance, kDifferingShare),
                  "");
        // A night picture: dark on the whole, never a blank frame.
        double luminance = 0;
        std::set<uint32_t> colours;
        for (uint32_t pixel : frame.pixels) {
            const Rgb c = ToRgb(pixel);
            luminance += (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255.0;
            colours.insert(pixel & 0xF0F0F0);
        }
        luminance /= double(frame.pixels.size());
        EXPECT_LT(luminance, 0.35) << "shot " << shot << " of group " << group;
        EXPECT_GT(colours.size(), 20u) << "shot " << shot << " of group " << group;
    }
    // Three shots, three groups: exclusions keep the same group from following itself.
    EXPECT_EQ(groups.size(), 3u);
    world.ReleaseScene();
}

} // namespace
