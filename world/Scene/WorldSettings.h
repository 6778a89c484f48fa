// The world scene's share of the user settings and of the tunable parameters:
// its defaults chosen by the hardware, what it fills in after the registry is
// read, and which part of the scene a changed parameter belongs to.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include <string>

class CSettingsTree;
class Scene;
class TuningControl;

class CWorldSettings {
public:
    // The part of the scene that a changed tunable parameter re-applies.
    enum ChangeRoute {
        ROUTE_NONE,
        ROUTE_DEBUG_LABELS,
        ROUTE_CAMERA_CONTROL,
        ROUTE_SOUNDS,
        ROUTE_MATERIALS,
        ROUTE_LAYERED_FOG,
        ROUTE_PROJECTION_SHADOWS,
    };

    // Writes the scene's defaults once the device capabilities are known (their
    // Caps word is not 0): full quality, desktop resolution, X8R8G8B8, half
    // volumes; quality 0 below pixel shaders 3.0 or with 256 MB or less.
    static void ApplyDefaults(CSettingsTree& settings, const D3DCAPS9& caps, DWORD videoMemoryBytes);
    // After the registry has been read: the antialiasing level (written when
    // missing) and the multisampling it gives, and the camera speed when missing.
    static void CompleteAfterRead(CSettingsTree& settings, DWORD* multiSampleMode, DWORD* multiSampleLevel);
    // The first matching prefix of the parameter's name decides.
    static ChangeRoute RouteChange(const std::string& name);
    // Switches every geometry object's debug display: its axes and name label
    // as "Debug.DrawLabels" says, its mesh's wireframe and debug vectors as
    // "Debug.DrawNormals" says.
    static void ApplyDebugDisplays(Scene& scene, TuningControl& tuning);
};
