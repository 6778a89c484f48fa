// How the world fades in over its first three seconds and how loud its sounds
// are afterwards, and the field-of-view ramp of the running camera.
#pragma once

#include <map>
#include <utility>

class Camera;

class CWorldFade {
public:
    static constexpr double kFadeInSeconds = 3.0;

    // The picture's brightness at time t of the fade-in: a quarter sine, 0 to 1.
    static float PictureFade(double t);
    // The sounds' volume in percent at time t of the fade-in: linear.
    static int SoundPercent(double t);
    // The music's volume at the picture's brightness (settings percent, read unsigned).
    static unsigned MusicVolume(unsigned percent, float fade);
    // After the fade-in: full volume under the free camera or without the
    // director's fades, else the director's fade.
    static int SoundPercentAfterFadeIn(float controlledCameraEnable, float selectorEnable, float cameraFade);
    // Sets the camera's field of view from its ramp by its animation's progress,
    // when it has a ramp and its animation runs; true when it changed.
    static bool ApplyFovRamp(Camera& camera, const std::map<Camera*, std::pair<float, float>>& fovs);
};
