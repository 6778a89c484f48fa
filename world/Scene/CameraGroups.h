// Sorts the scene's "Camera_GG_NN" cameras into the director's numbered groups:
// how long each shot lasts and how fast its animation plays, the per-camera
// tunable speeds, cycle times and fields of view, the start groups, the groups
// that may not follow each other, the groups that fade, and the playback speed
// of the "CameraSpeed" setting.
#pragma once

#include "Scene/CameraGroupsFile.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Camera;
class HalbertonCameraControl;
class Object;
class Scene;
class TuningControl;
struct CameraInfo;

class CCameraGroups {
public:
    // Start and end field of view of each camera (radians), ramped over its animation.
    using CameraFovs = std::map<Camera*, std::pair<float, float>>;

    // A shot that is shown for this long when nothing else gives its length.
    static constexpr float kStaticShotSeconds = 30.0f;

    struct CShotTiming {
        float fDuration; // seconds at playback speed 1
        float fRate; // animation speed factor
    };

    CCameraGroups(HalbertonCameraControl& control, TuningControl& tuning, CameraFovs& fovs);

    // The group of a camera named "Camera_?(\d+)_(\d+)" (whole name), else false.
    static bool MatchCameraName(const std::string& name, int* group);
    // The playback speed of the "CameraSpeed" setting (0..4).
    static float PlaybackSpeed(int setting);
    // A shot over a path of the given length at a travel speed, its animation
    // lasting animationSeconds. A path without length or a speed that is not
    // above 0 has no travel time: the animation then plays at its own pace
    // (30 s when it has no length either).
    static CShotTiming TimeShot(float pathLength, float animationSeconds, float speed);
    // The length of the camera's key-frame path in world units.
    static float PathLength(const Object& camera);

    // Sorts every camera of the scene (lines: "CameraGroups.txt") and hands them
    // to the director; cameraSpeed is the "CameraSpeed" setting.
    void InitCameras(Scene& scene, const std::vector<std::string>& lines, float aspectRatio, int cameraSpeed);
    // Binds the near and far planes and the director's own parameters. Run
    // again after a change, it replaces its earlier bindings.
    void SetupCameraControl();

    const CCameraGroupsFile& GetFile() const { return m_File; }

private:
    void AddCamera(Camera& camera, int group, int kind);
    void BindFov(Camera& camera);

    HalbertonCameraControl& m_Control;
    TuningControl& m_Tuning;
    CameraFovs& m_Fovs;
    Scene* m_pScene = nullptr;
    CCameraGroupsFile m_File;
};
