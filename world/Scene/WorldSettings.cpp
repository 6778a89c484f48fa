/*
 * Fills the settings tree in two stages, sorts changed parameters by their names and passes the
 * debug switches to the scene's geometry. ApplyDefaults overwrites its keys without looking, so it
 * has to come before stored settings are read; CompleteAfterRead fills gaps only and has to come
 * after.
 */
#include "Scene/WorldSettings.h"

#include "Scene/GeomObject.h"
#include "Scene/Object.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"
#include "Utils/SettingsTree.h"
#include "Utils/TuningControl/TuningControl.h"

namespace {

bool IsInt(CSettingsTree& settings, const char* name) { return settings.Exists(name, CSettingsValue::TypeInt); }

} // namespace

void CWorldSettings::ApplyDefaults(CSettingsTree& settings, const D3DCAPS9& caps, DWORD videoMemoryBytes)
{
    if (caps.Caps == 0)
        return;
    // The shift gives whole megabytes: 268435456 bytes become 256, which still falls under the
    // low-memory limit.
    const DWORD megabytes = videoMemoryBytes >> 20;
    // Major times ten plus minor makes versions comparable as one number: 2.0 gives 20 and 3.0
    // gives 30.
    const DWORD shaderVersion =
        D3DSHADER_VERSION_MAJOR(caps.PixelShaderVersion) * 10 + D3DSHADER_VERSION_MINOR(caps.PixelShaderVersion);
    settings.Get("GraphicsQuality") = CSettingsValue(4);
    settings.Get("UseDesktopRes") = CSettingsValue(1);
    settings.Get("ModeFormat") = CSettingsValue(int(D3DFMT_X8R8G8B8));
    settings.Get("MusicVolumePercentage") = CSettingsValue(50);
    settings.Get("SoundsVolumePercentage") = CSettingsValue(50);
    if (shaderVersion < 30 || megabytes <= 256)
        settings.Get("GraphicsQuality") = CSettingsValue(0);
}

void CWorldSettings::CompleteAfterRead(CSettingsTree& settings, DWORD* multiSampleMode, DWORD* multiSampleLevel)
{
    // Without an integer quality both outputs stay untouched, so the caller has to give them
    // values beforehand.
    if (IsInt(settings, "GraphicsQuality")) {
        if (!IsInt(settings, "AntialisingLevel")) {
            // Only quality 4 starts with level 2; every other quality starts with 0.
            const int level = settings.Get("GraphicsQuality").GetInt() == 4 ? 2 : 0;
            settings.Get("AntialisingLevel") = CSettingsValue(level);
            LogPrintf(&MainLog, "Setting antialiasing level :%i\n", level);
        } else {
            LogPrintf(&MainLog, "Antialiasing level :%i\n", settings.Get("AntialisingLevel").GetInt());
        }
        *multiSampleMode = 2;
        *multiSampleLevel = DWORD(settings.Get("AntialisingLevel").GetInt());
    }
    if (!IsInt(settings, "CameraSpeed"))
        settings.Get("CameraSpeed") = CSettingsValue(2);
}

CWorldSettings::ChangeRoute CWorldSettings::RouteChange(const std::string& name)
{
    // No prefix here begins another, so the order of the rows does not affect the result.
    // "Sounds.Owl.MinTime" gives ROUTE_SOUNDS, while "Fog.Mode" matches no row and gives
    // ROUTE_NONE.
    static const struct {
        const char* prefix;
        ChangeRoute route;
    } rules[] = {{"Debug", ROUTE_DEBUG_LABELS},
                 {"CameraSelector", ROUTE_CAMERA_CONTROL},
                 {"Sounds", ROUTE_SOUNDS},
                 {"Materials.", ROUTE_MATERIALS},
                 {"Fog.LayeredFog.", ROUTE_LAYERED_FOG},
                 {"ProjShadows", ROUTE_PROJECTION_SHADOWS}};
    for (const auto& rule : rules) {
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // starts-with test.
        if (name.rfind(rule.prefix, 0) == 0)
            return rule.route;
    }
    return ROUTE_NONE;
}

void CWorldSettings::ApplyDebugDisplays(Scene& scene, TuningControl& tuning)
{
    const struct {
        const char* row;
        int32_t bits;
    } switches[] = {{"Debug.DrawLabels", GeomObject::DEBUG_AXES | GeomObject::DEBUG_LABEL},
                    {"Debug.DrawNormals", GeomObject::DEBUG_MESH}};
    for (const auto& s : switches) {
        const bool on = *tuning.GetValuePtr(s.row) > 0.0f;
        for (const auto& [name, object] : scene.m_Objects) {
            if (object->GetType() != Object::TYPE_GEOMOBJECT)
                continue;
            int32_t& bits = static_cast<GeomObject*>(object)->m_iDebugBits;
            // Only the bits of this row are set or cleared; the object's other debug bits keep
            // their state.
            bits = on ? bits | s.bits : bits & ~s.bits;
        }
    }
}
