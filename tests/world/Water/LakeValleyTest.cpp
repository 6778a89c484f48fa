// The lake of the generated valley drawn through the world scene, from two
// of its cameras at the lowest and the highest graphics quality (water
// quality mode 1: pictures of the back buffer's size; mode 2: the tuning
// file's 1024 x 1024 pictures), and compared with the reference images in
// reference/ under a tolerance. Between two frames of a shot the ripples and
// the moon's glint move.
//
// After an intended change of the pictures, rewrite the references with
//     QUELLMOOR_UPDATE_REFERENCES=1 ctest -R LakeValley
// and look at them before committing. On a mismatch the frame and a
// difference image go to lake-valley-output/ of the build folder.
#include "ValleyWorld.h"

#include "Utils/GlobalTimer.h"

#include <string>

namespace {

using namespace FirstPicture;

constexpr UINT kWidth = 480, kHeight = 270;
constexpr int kChannelTolerance = 24;
constexpr double kDifferingShare = 0.02;

// Two views over the water: low among the boats, and along the south shore
// across the lake to the mills.
const char* const kCameras[] = {"Camera_07_01", "Camera_02_03"};

class LakeValleyTest : public ValleyWorldTest {
protected:
    LakeValleyTest()
        : ValleyWorldTest(kWidth, kHeight)
    {
    }

    // Loads the valley at the graphics quality and compares the middle of
    // each camera's shot with its reference.
    void CheckLake(int quality)
    {
        ASSERT_TRUE(HasGeneratedValley()) << "the renderer's resources lack the generated valley";
        CQuellmoor world("/TESTINGMODE=3,10,5");
        world.m_Settings.Get("GraphicsQuality") = CSettingsValue(quality);
        ASSERT_TRUE(Load(world));
        EXPECT_EQ(world.m_Water.m_iMode, quality >= 2 ? 2 : 1);
        for (const char* camera : kCameras) {
            SCOPED_TRACE(camera);
            ASSERT_TRUE(StepToShotOf(world, camera));
            StepFor(world, world.m_CameraControl.m_fShotDuration / 2);
            GetGlobalTimer()->Update();
            world.UpdateFrame();
            const Frame frame = Draw(world);
            const std::string name = std::string("lake-") + camera + "-quality" + std::to_string(quality);
            EXPECT_EQ(CheckReference(frame, std::string(QUELLMOOR_WATER_REFERENCES) + "/" + name + ".png",
                                     QUELLMOOR_LAKE_VALLEY_OUTPUT, name, kChannelTolerance, kDifferingShare),
                      "");
        }
        world.ReleaseScene();
    }
};

TEST_F(LakeValleyTest, LakeAtTheLowestQuality) { CheckLake(0); }
TEST_F(LakeValleyTest, LakeAtTheHighestQuality) { CheckLake(3); }

} // namespace
