// The scene drawn for a view that the caller has already put on the device
// (a face of an environment cube map), and the hook that re-applies the
// tuning values when the windows' environment effect is reloaded.
#pragma once

#include <functional>
#include <memory>

class Effect;
class Scene;
class TuningControl;

// Draws the world for the view already set on the device.
class CDynamicEnvironmentRenderer {
public:
    virtual ~CDynamicEnvironmentRenderer() = default;
    virtual void RenderEnvironment() = 0;
};

// A copy of the scene's current camera takes the device's view and
// projection; with it current the sky, the scene (without distance fog) and
// the leaves are drawn; then the scene's camera and the device's fog states
// come back as they were. Nothing is drawn without a current camera.
void RenderEnvironmentPass(Scene& scene, const std::function<void()>& drawSky, const std::function<void()>& drawLeaves);

// Re-runs every tuning callback when the reloaded effect is exactly
// "BasicDiffuseBumpLightEnvironment2.0"; true when it did.
bool ReapplyTuningForEffect(const std::shared_ptr<Effect>& effect, TuningControl& tuning);
