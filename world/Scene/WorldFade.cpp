/*
 * Plain arithmetic for the fades, plus a blend of two field-of-view values written straight into
 * the camera.
 */
#include "Scene/WorldFade.h"

#include "Scene/Camera.h"

#include <cmath>

float CWorldFade::PictureFade(double t)
{
    const float s = float(t / kFadeInSeconds);
    // The factor is half pi: at 1.5 seconds the sine gives about 0.71, while SoundPercent is still
    // at 50.
    return std::sin(s * 1.5707964f);
}

int CWorldFade::SoundPercent(double t)
{
    const float s = float(t / kFadeInSeconds);
    return int(s * 100.0f);
}

unsigned CWorldFade::MusicVolume(unsigned percent, float fade) { return unsigned(float(percent) * fade); }

int CWorldFade::SoundPercentAfterFadeIn(float controlledCameraEnable, float selectorEnable, float cameraFade)
{
    if (controlledCameraEnable > 0.0f)
        return 100;
    if (selectorEnable > 0.5f)
        return int(cameraFade * 100.0f);
    return 100;
}

bool CWorldFade::ApplyFovRamp(Camera& camera, const std::map<Camera*, std::pair<float, float>>& fovs)
{
    if (!camera.IsAnimationStarted(true))
        return false;
    const auto ramp = fovs.find(&camera);
    if (ramp == fovs.end())
        return false;
    const float p = camera.GetAnimationProgress();
    // Progress 0.25 from 0.8 to 1.2 gives 0.9; the projection is updated afterwards so that it can
    // use this value.
    camera.m_fFOV = (1.0f - p) * ramp->second.first + p * ramp->second.second;
    camera.UpdateProjection();
    return true;
}
