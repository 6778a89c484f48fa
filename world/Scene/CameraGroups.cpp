/*
 * Turns the scene's cameras into shots for the director. InitCameras parses the group file, then
 * for each camera whose name matches it picks a kind, lets AddCamera time the shot and hand it
 * over, and lets BindFov settle its field of view. The director's own setup follows once all shots
 * are in, and the start groups, exclusions and fades come last. The tuning callbacks are made
 * through CSceneTuningSetters and write into the director's copies of the records.
 */
#include "Scene/CameraGroups.h"

#include "Living/SceneTuningSetters.h"
#include "Scene/Camera.h"
#include "Scene/HalbertonCameraControl.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"
#include "Utils/TuningControl/TuningControl.h"
#include "Water/ProjectionShadowSetup.h"

#include <windows.h>

#include <cmath>
#include <regex>

namespace {

// These prefixes must stay equal to the ones CSceneTuningSetters registers under, or the values
// read here and the callbacks bound there would belong to different parameters.
const std::string kSpeeds = "CameraSelector.Speeds.";
const std::string kCycleTimes = "CameraSelector.CycleTimes.";
const std::string kFovs = "CameraSelector.FOVs.";

// NaN fails the comparison anyway; the finite test is there to refuse infinity.
bool IsPositive(float value) { return std::isfinite(value) && value > 0.0f; }

// The rotor shadows' projectors are cameras of the scene but no shots: leaving them
// out is no failure.
bool IsShadowProjector(const std::string& name)
{
    for (const char* projector : CProjectionShadowSetup::kProjectorCameras)
        if (name == projector)
            return true;
    return false;
}

} // namespace

CCameraGroups::CCameraGroups(HalbertonCameraControl& control, TuningControl& tuning, CameraFovs& fovs)
    : m_Control(control)
    , m_Tuning(tuning)
    , m_Fovs(fovs)
{
}

// The whole name has to match, and *group is left alone when it does not. "Camera_03_12" gives
// group 3.
bool CCameraGroups::MatchCameraName(const std::string& name, int* group)
{
    static const std::regex pattern("Camera_?(\\d+)_(\\d+)", std::regex::ECMAScript);
    std::smatch match;
    if (!std::regex_match(name, match, pattern))
        return false;
    // ReadNumbers caps an overlong run of digits at INT_MAX, where std::stoi would throw.
    const std::vector<int> numbers = CCameraGroupsFile::ReadNumbers(match[1].str());
    *group = numbers.empty() ? 0 : numbers[0];
    return true;
}

float CCameraGroups::PlaybackSpeed(int setting)
{
    switch (setting) {
    case 0:
        return 0.5f;
    case 1:
        return 0.75f;
    case 3:
        return 1.5f;
    case 4:
        return 2.0f;
    // Setting 2 and values outside 0..4 play at normal speed.
    default:
        return 1.0f;
    }
}

// The rate stretches the animation to fit the travel time: a path of 50 at speed 2 takes 25 s, so
// a 10 s animation plays at rate 0.4.
CCameraGroups::CShotTiming CCameraGroups::TimeShot(float pathLength, float animationSeconds, float speed)
{
    if (IsPositive(pathLength) && IsPositive(speed)) {
        const float duration = pathLength / speed;
        // Checked again because the quotient of two valid floats can still overflow to infinity or
        // underflow to zero.
        if (IsPositive(duration) && std::isfinite(animationSeconds))
            return {duration, animationSeconds / duration};
    }
    if (IsPositive(animationSeconds))
        return {animationSeconds, 1.0f};
    return {kStaticShotSeconds, 1.0f};
}

// Sums the straight distances between neighbouring key frames, so a curve between keys counts as
// its chord. Fewer than two frames give 0.
float CCameraGroups::PathLength(const Object& camera)
{
    if (!camera.m_pKeyFrames)
        return 0.0f;
    D3DXMATRIX parentWorld;
    if (camera.m_pParent)
        parentWorld = camera.m_pParent->m_mWorld;
    else
        D3DXMatrixIdentity(&parentWorld);
    float length = 0.0f;
    const std::vector<D3DXMATRIX>& frames = *camera.m_pKeyFrames;
    for (size_t i = 1; i < frames.size(); ++i) {
        D3DXMATRIX a, b;
        // Both ends are taken to world space first, so a scaled parent lengthens or shortens the
        // path. The parent's present matrix serves for all frames.
        D3DXMatrixMultiply(&a, &frames[i - 1], &parentWorld);
        D3DXMatrixMultiply(&b, &frames[i], &parentWorld);
        const D3DXVECTOR3 step(b._41 - a._41, b._42 - a._42, b._43 - a._43);
        length += D3DXVec3Length(&step);
    }
    return length;
}

void CCameraGroups::InitCameras(Scene& scene, const std::vector<std::string>& lines, float aspectRatio, int cameraSpeed)
{
    // Set before the loop because AddCamera and BindFov dereference it.
    m_pScene = &scene;
    m_File.Parse(lines);
    for (const auto& [name, object] : scene.m_Objects) {
        if (object->GetType() != Object::TYPE_CAMERA)
            continue;
        Camera& camera = *static_cast<Camera*>(object);
        camera.m_fAspect = aspectRatio;
        camera.UpdateProjection();
        int group = 0;
        if (!MatchCameraName(name, &group)) {
            if (!IsShadowProjector(name))
                LogPrintf(&MainLog, "FAILED to match camera name: %s\n", name.c_str());
            continue;
        }
        int kind = 0;
        // A group listed under several headings takes the first match in this order: static,
        // reversive, cycled. An unlisted group gets kind 0, like a static one.
        if (m_File.m_StaticGroups.count(group))
            kind = 0;
        else if (m_File.m_ReversiveGroups.count(group))
            kind = CameraInfo::KIND_REVERSIBLE;
        else if (m_File.m_CycledGroups.count(group))
            kind = CameraInfo::KIND_CYCLED;
        AddCamera(camera, group, kind);
        BindFov(camera);
    }

    // Has to follow the loop: the plane binding copies the list of shots as it stands at this
    // call.
    SetupCameraControl();

    const int groupCount = int(m_Control.m_GroupSets[1]->m_Items.size());
    // The file counts groups from 1 and the director from 0, so 3 becomes index 2. Numbers outside
    // the existing groups are dropped.
    for (int g : m_File.m_StartGroups) {
        if (g >= 1 && g <= groupCount)
            m_Control.m_ForcedGroups.Add(g - 1);
    }
    // Exclusion works both ways: a line "2 5" puts 4 into set 1 and 1 into set 4.
    for (const std::vector<int>& line : m_File.m_Exclusions) {
        for (int a : line) {
            for (int b : line) {
                if (a != b)
                    m_Control.m_Exclusions[a - 1].insert(b - 1);
            }
        }
    }
    m_Control.m_FadeGroups = m_File.m_FadeGroups;
    m_Control.SetSpeed(PlaybackSpeed(cameraSpeed));
}

void CCameraGroups::AddCamera(Camera& camera, int group, int kind)
{
    const std::string& name = camera.m_sName;
    const size_t before = m_Control.m_Sequence.size();
    // A path needs two key frames; with fewer the camera counts as static and is timed by its
    // cycle time.
    const bool animated = camera.GetKeyFrameCount() >= 2;
    float length = 0.0f, seconds = 0.0f;
    CameraInfo record;
    record.pCamera = &camera;
    record.nGroup = group;
    record.nKind = kind;
    record.bBackwards = (rand() & 1) != 0;
    if (animated) {
        const float speed = *m_Tuning.GetValuePtrWithDefault(kSpeeds + name, 1.0f);
        length = PathLength(camera);
        // Times are in milliseconds: 1000 to 6000 gives 5 s. Unsigned subtraction gives the right
        // span even if the end has wrapped past zero.
        seconds = float(unsigned(camera.m_nAnimTimeEnd) - unsigned(camera.m_nAnimTimeStart)) * 0.001f;
        const CShotTiming timing = TimeShot(length, seconds, speed);
        record.fSpeed = timing.fRate;
        record.fDuration = timing.fDuration;
    } else {
        record.fSpeed = 1.0f;
        record.fDuration = *m_Tuning.GetValuePtrWithDefault(kCycleTimes + name, kStaticShotSeconds);
    }
    m_Control.AddCamera(record);
    // The director keeps its own copy; a group it ignores has none.
    if (m_Control.m_Sequence.size() == before)
        return;
    // Callbacks must be bound to this stored record; the local one dies with this call.
    const std::shared_ptr<CameraInfo>& stored = m_Control.m_Sequence.back();
    CSceneTuningSetters setters(*m_pScene, m_Tuning);
    if (animated) {
        setters.BindCameraSpeed(name, stored, m_Control, length, seconds);
        // A cycled animated camera has two parameters that set its duration, and the last one
        // changed wins. The cycle time leaves the animation rate alone.
        if (kind == CameraInfo::KIND_CYCLED)
            setters.BindCycleTime(name, stored, m_Control);
    } else {
        setters.BindCycleTime(name, stored, m_Control);
    }
}

void CCameraGroups::BindFov(Camera& camera)
{
    const nlohmann::json& metadata = camera.m_Metadata;
    // Both keys must be present and numeric, otherwise neither is used. A camera with its own
    // values gets no tuning binding, so tuning cannot override them.
    if (metadata.is_object() && metadata.contains("camera_fov_start") && metadata.contains("camera_fov_end") &&
        metadata["camera_fov_start"].is_number() && metadata["camera_fov_end"].is_number()) {
        m_Fovs[&camera] = {metadata["camera_fov_start"].get<float>(), metadata["camera_fov_end"].get<float>()};
        return;
    }
    // Without keys of its own a camera keeps its pack field of view all the way.
    m_Tuning.GetValuePtrWithDefault(kFovs + camera.m_sName + ".Start", camera.m_fFOV);
    m_Tuning.GetValuePtrWithDefault(kFovs + camera.m_sName + ".End", camera.m_fFOV);
    CSceneTuningSetters(*m_pScene, m_Tuning).BindFieldOfView(camera, m_Fovs);
}

void CCameraGroups::SetupCameraControl()
{
    // Every change of a "CameraSelector" parameter comes back here: drop the
    // bindings of the last run so that they do not pile up.
    m_Tuning.RemoveCallbacks("ControlledCamera\\.(NearPlane|FarPlane)");
    // Removal has to come before the bindings below, or it would take the new ones away too. The
    // patterns leave the per-camera speeds, cycle times and fields of view bound.
    m_Tuning.RemoveCallbacks("CameraSelector\\.(Min|Max)Consecutive(Forwards|Backwards)");
    // Before InitCameras there is no scene, and just the director's own parameters are set up.
    if (m_pScene)
        CSceneTuningSetters(*m_pScene, m_Tuning).BindCameraPlanes(m_Control.m_Sequence);
    m_Control.Setup(m_Tuning);
}
