// The world scene's tunable bindings that belong to none of its effects (the
// cameras' planes, fields of view, speeds and cycle times) and the handlers it
// gives the water: its object lists' filter and its before-reflection hook.
// Each binding takes what it tunes; every callback checks that the scene it
// points into still exists, so a destroyed scene is never tuned.
#pragma once

#include "Scene/ObjectList.h"
#include "Scene/RenderQueue.h"

#include <functional>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Camera;
class CameraControl;
class Object;
class Scene;
class TuningControl;
struct CameraInfo;

class CSceneTuningSetters {
public:
    CSceneTuningSetters(Scene& scene, TuningControl& tuning);

    // "ControlledCamera.NearPlane", ".FarPlane": every shot's camera.
    void BindCameraPlanes(const std::vector<std::shared_ptr<CameraInfo>>& shots);
    // "CameraSelector.FOVs.<camera>.Start", ".End" into the camera's entry of the table.
    void BindFieldOfView(Camera& camera, std::map<Camera*, std::pair<float, float>>& table);
    // "CameraSelector.Speeds.<camera>" of an animated camera with path length
    // (metres) and animation length (seconds); a speed that gives no travel
    // time lets the animation play at its own pace.
    void BindCameraSpeed(const std::string& camera, std::shared_ptr<CameraInfo> shot, CameraControl& control,
                         float pathLength, float animationLength);
    // "CameraSelector.CycleTimes.<camera>": a shot duration in seconds; one
    // that is not above 0 gives the static shot's length.
    void BindCycleTime(const std::string& camera, std::shared_ptr<CameraInfo> shot, CameraControl& control);

    // A handler for the water's under- or above-water list: refuses objects
    // without meshes or with only skinned meshes, hands the rest to add.
    static CObjectList::Handler WaterListHandler(std::function<void(GeomObject*)> add);
    // The water's before-reflection hook: the sky, then the clouds' parts in
    // their drawing order (the list is read when the hook runs).
    static std::function<void()> BeforeReflectionHook(std::function<void()> drawSky, const RenderQueue& clouds);

private:
    // The running shot follows a change of its own record at once.
    static void UpdateCurrentShot(Scene& scene, const CameraInfo& shot, CameraControl& control);
    // Wraps a setter so that it does nothing once the scene is gone.
    template <class F>
    auto WhileSceneAlive(F setter) const;

    Scene& m_Scene;
    TuningControl& m_Tuning;
    std::weak_ptr<const void> m_SceneLifetime;
};
