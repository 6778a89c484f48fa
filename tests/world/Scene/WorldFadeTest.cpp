// The world's fade-in over its first three seconds, the sound volume after it,
// and the field-of-view ramp of an animated camera on the fixed-step clock.
#include "SceneTestSupport.h"

#include "Scene/Camera.h"
#include "Scene/WorldFade.h"

#include <cmath>

namespace {

TEST(WorldFade, PictureAndSoundsFadeInOverThreeSeconds)
{
    // The picture follows a quarter sine over three seconds, the sounds a straight line. At 1.5 s
    // the picture is sin(45°) = 0.7071 while the sounds stand at 50 percent; at 2.97 s it is
    // sin(89.1°) = 0.99988 against 99.
    const struct {
        double t;
        float picture;
        int sounds;
    } cases[] = {{0, 0, 0}, {1.5, 0.70710678f, 50}, {0.75, 0.38268343f, 25}, {2.97, 0.99987665f, 99}};
    for (const auto& c : cases) {
        EXPECT_NEAR(CWorldFade::PictureFade(c.t), c.picture, 1e-5f) << c.t;
        EXPECT_EQ(CWorldFade::SoundPercent(c.t), c.sounds) << c.t;
    }
    EXPECT_EQ(CWorldFade::MusicVolume(50, 0.0f), 0u);
    // The music's percentage is scaled by the picture's fade: 50 * 0.7071 = 35.36, which comes out
    // as 35.
    EXPECT_EQ(CWorldFade::MusicVolume(50, CWorldFade::PictureFade(1.5)), 35u);
    EXPECT_EQ(CWorldFade::MusicVolume(100, 1.0f), 100u);
}

TEST(WorldFade, SoundsFollowTheCameraFadeOnlyWhenTheDirectorFades)
{
    // The fade counts only with controlled at exactly 0 and selector at 1; 0.5 or 0.1 in the wrong
    // place gives full volume. The percentage is cut, not rounded: 0.999 gives 99.
    const struct {
        float controlled, selector, fade;
        int percent;
    } cases[] = {{0, 0, 0.3f, 100}, // the shipped values: full volume through the fades
                 {0, 1, 0.3f, 30}, // the director's fades
                 {0, 0.5f, 0.3f, 100},
                 {0.1f, 1, 0.3f, 100},
                 {0, 1, 0.999f, 99}};
    for (const auto& c : cases)
        EXPECT_EQ(CWorldFade::SoundPercentAfterFadeIn(c.controlled, c.selector, c.fade), c.percent)
            << c.controlled << " " << c.selector << " " << c.fade;
}

TEST(WorldFade, TheFieldOfViewFollowsTheAnimationOfACameraWithARamp)
{
    ManualSceneClock clock;
    ScenePack::Scene scene;
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1.5f, 1, 1000);
    ScenePack::Camera* pack = PackWriter::AddCamera(scene, "Camera_01_01", projection);
    PackWriter::AddMatrixFrame(*pack->mutable_object(), 0, Translation(0, 0, 0));
    PackWriter::AddMatrixFrame(*pack->mutable_object(), 2000, Translation(10, 0, 0));
    Camera camera(*pack);
    Camera other(*pack);
    // Maps a camera to the field of view at the start and end of its animation. Only the first
    // camera has an entry, so the second one shows the case without a ramp.
    std::map<Camera*, std::pair<float, float>> fovs = {{&camera, {0.5f, 0.9f}}};
    const float before = camera.m_fFOV;
    // Not yet animated: unchanged.
    EXPECT_FALSE(CWorldFade::ApplyFovRamp(camera, fovs));
    EXPECT_FLOAT_EQ(camera.m_fFOV, before);
    // Both cameras run the same animation, so the missing map entry is all that sets them apart.
    camera.StartAnimation(0, 2000, 1.0f, 1, true, false, 0);
    other.StartAnimation(0, 2000, 1.0f, 1, true, false, 0);
    // Stops part-way through the animation: the strict bounds below fail at a progress of 0 or 1.
    clock.Advance(1.0);
    EXPECT_TRUE(CWorldFade::ApplyFovRamp(camera, fovs));
    EXPECT_NEAR(camera.m_fFOV, 0.5f + 0.4f * camera.GetAnimationProgress(), 1e-6f);
    EXPECT_GT(camera.m_fFOV, 0.5f);
    EXPECT_LT(camera.m_fFOV, 0.9f);
    // Without a ramp the field of view stays.
    EXPECT_FALSE(CWorldFade::ApplyFovRamp(other, fovs));
    EXPECT_FLOAT_EQ(other.m_fFOV, before);
}

} // namespace
