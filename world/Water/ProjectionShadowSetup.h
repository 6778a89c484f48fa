// The world scene's two rotor shadows: one per mill, projected from the
// cameras "Camera_shadow_projector_01" and "_02" onto the objects
// "Mill_01_shadow_catcher" and "Mill_02_shadow_catcher", with the tuning
// values under "ProjShadows." (the first mill's keys serve both shadows,
// apart from the second's speed).
#pragma once

#include <memory>

class CProjectionShadow;
class Scene;
class TuningControl;

struct CProjectionShadowSetup {
    // The cameras the shadows are projected from, first and second: they show no shots.
    static constexpr const char* kProjectorCameras[2] = {"Camera_shadow_projector_01", "Camera_shadow_projector_02"};

    // Creates, fills and validates both shadows, then applies the tuning.
    static void SetupProjectionShadows(Scene& scene, TuningControl& tuning, std::unique_ptr<CProjectionShadow>& first,
                                       std::unique_ptr<CProjectionShadow>& second);
    static void ApplyProjectionShadowTuning(TuningControl& tuning, CProjectionShadow* first, CProjectionShadow* second);
};
