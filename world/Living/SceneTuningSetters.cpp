/*
 * Connects tuning parameters to the cameras and shot records of a scene, and builds the callbacks
 * for the water. The Bind methods wrap their setters in WhileSceneAlive and refer to shot records
 * weakly, so a callback that outlives either does nothing. A change of speed or cycle time is
 * written to the record first and then passed to UpdateCurrentShot, which adjusts the shot on
 * screen. The callbacks capture no this, so the binder itself may be a short-lived temporary.
 */
#include "SceneTuningSetters.h"

#include "Scene/Camera.h"
#include "Scene/CameraGroups.h"
#include "Scene/CameraControl.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/TuningControl/TuningControl.h"

#include <algorithm>
#include <cmath>

CSceneTuningSetters::CSceneTuningSetters(Scene& scene, TuningControl& tuning)
    : m_Scene(scene)
    , m_Tuning(tuning)
    , m_SceneLifetime(scene.m_pLifetime)
{
}

// Copies the weak token into the callable and passes on however many values the parameter group
// has. The deduced return type means the definition must stay above the Bind methods.
template <class F>
auto CSceneTuningSetters::WhileSceneAlive(F setter) const
{
    return [alive = m_SceneLifetime, setter](auto... values) {
        if (!alive.expired())
            setter(values...);
    };
}

void CSceneTuningSetters::BindCameraPlanes(const std::vector<std::shared_ptr<CameraInfo>>& shots)
{
    // Weak copies keep the binding from prolonging the life of the shots. The list is fixed at
    // this moment: shots added later need a new binding.
    std::vector<std::weak_ptr<CameraInfo>> records(shots.begin(), shots.end());
    m_Tuning.Register2("ControlledCamera.NearPlane", "ControlledCamera.FarPlane",
                       WhileSceneAlive([records](float nearPlane, float farPlane) {
                           for (const auto& weak : records) {
                               const std::shared_ptr<CameraInfo> shot = weak.lock();
                               // The type has to be checked before the static_cast, since a record
                               // holds a plain object pointer.
                               if (!shot || !shot->pCamera || shot->pCamera->GetType() != Object::TYPE_CAMERA)
                                   continue;
                               auto* camera = static_cast<Camera*>(shot->pCamera);
                               camera->m_fNear = nearPlane;
                               camera->UpdateProjection();
                               camera->m_fFar = farPlane;
                               camera->UpdateProjection();
                           }
                       }));
}

void CSceneTuningSetters::BindFieldOfView(Camera& camera, std::map<Camera*, std::pair<float, float>>& table)
{
    const std::string prefix = "CameraSelector.FOVs." + camera.m_sName;
    // The table is captured by reference and guarded by the scene's lifetime alone, so it must
    // live at least as long as the scene.
    m_Tuning.Register2(prefix + ".Start", prefix + ".End",
                       WhileSceneAlive([&table, key = &camera](float start, float end) {
                           table[key] = {start, end};
                       }));
}

void CSceneTuningSetters::BindCameraSpeed(const std::string& camera, std::shared_ptr<CameraInfo> shot,
                                          CameraControl& control, float pathLength, float animationLength)
{
    const std::weak_ptr<CameraInfo> weak = shot;
    // The control is captured by reference too and must outlive the scene. Path and animation
    // length are fixed at binding; each new speed is timed against them. For 20 m and a 10 s
    // animation, speed 5 gives a duration of 4 s and a rate of 2.5.
    m_Tuning.Register("CameraSelector.Speeds." + camera,
                      WhileSceneAlive([scene = &m_Scene, weak, &control, pathLength, animationLength](float speed) {
                          const std::shared_ptr<CameraInfo> record = weak.lock();
                          if (!record)
                              return;
                          const CCameraGroups::CShotTiming timing =
                              CCameraGroups::TimeShot(pathLength, animationLength, speed);
                          record->fDuration = timing.fDuration;
                          record->fSpeed = timing.fRate;
                          // Runs after both fields are written, because it reads them back through
                          // the control's current record.
                          UpdateCurrentShot(*scene, *record, control);
                      }));
}

void CSceneTuningSetters::BindCycleTime(const std::string& camera, std::shared_ptr<CameraInfo> shot,
                                        CameraControl& control)
{
    const std::weak_ptr<CameraInfo> weak = shot;
    m_Tuning.Register("CameraSelector.CycleTimes." + camera,
                      WhileSceneAlive([scene = &m_Scene, weak, &control](float seconds) {
                          if (const std::shared_ptr<CameraInfo> record = weak.lock()) {
                              // No shot ends at once, nor never.
                              const bool usable = std::isfinite(seconds) && seconds > 0;
                              // Zero, negative, infinite and NaN values fall back to 30 s. The
                              // record's animation rate stays as it was.
                              record->fDuration = usable ? seconds : CCameraGroups::kStaticShotSeconds;
                              UpdateCurrentShot(*scene, *record, control);
                          }
                      }));
}

void CSceneTuningSetters::UpdateCurrentShot(Scene& scene, const CameraInfo& shot, CameraControl& control)
{
    // A shot that is not on screen needs nothing more: its record already holds the new values.
    if (!control.m_pCurrent || !shot.pCamera || scene.m_pCurrentCamera != shot.pCamera)
        return;
    const CameraInfo& current = *control.m_pCurrent;
    // Record durations are for playback speed 1, so 12 s at speed 2 lasts 6 s. The absolute value
    // keeps the duration positive for a negative speed.
    control.m_fShotDuration = current.fDuration / std::fabs(control.m_fSpeed);
    // A shot playing backwards keeps playing backwards.
    float speed = current.fSpeed * control.m_fSpeed;
    // The record's rate carries no direction, so the sign is taken from the running clock: rate
    // 1.5 at playback speed 2 becomes -3 on a clock that runs backwards.
    if (shot.pCamera->m_Animation.Clock.GetSpeed() <= 0)
        speed = -speed;
    shot.pCamera->SetAnimationSpeed(speed);
}

CObjectList::Handler CSceneTuningSetters::WaterListHandler(std::function<void(GeomObject*)> add)
{
    return [add](GeomObject* object) {
        // One mesh without bones is enough for the object to be accepted. For an empty list
        // std::all_of gives true, so an object without meshes is refused as well.
        const bool allSkinned = std::all_of(object->m_Meshes.begin(), object->m_Meshes.end(),
                                            [](const Mesh* mesh) { return !mesh->m_Bones.empty(); });
        if (object->m_Meshes.empty() || allSkinned)
            return false;
        add(object);
        return true;
    };
}

std::function<void()> CSceneTuningSetters::BeforeReflectionHook(std::function<void()> drawSky,
                                                                const RenderQueue& clouds)
{
    // The queue is captured by reference and must outlive the hook. The sky goes first so that the
    // clouds are drawn over it.
    return [drawSky, &clouds]() {
        drawSky();
        for (RenderQueueObjectPart* part : clouds)
            part->Render();
    };
}
