// The scene's distance fog by groups: a default controller for the whole
// scene and one more for each group of "custom_fog.txt", whose objects get
// their group's fog colour and density as their own render-state overrides
// every frame.
//
// "custom_fog.txt": lines are trimmed; empty lines and lines starting "#" are
// skipped; "[Name]" opens a group ("[]" is skipped); any other line is an
// ECMAScript pattern matched against whole object names and adds the matches
// to the last group opened (patterns before the first group are ignored).
#pragma once

#include "FogController.h"

#include <d3d9.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

class Camera;
class GeomObject;
class Scene;
class TuningControl;

struct CustomFogSection {
    std::string m_sName;
    std::vector<std::string> m_Patterns;
};

// The sections of the file's lines. A line that opens with "[" but does not
// close with "]" is logged and skipped with the patterns under it.
std::vector<CustomFogSection> ParseCustomFog(const std::vector<std::string>& lines);
// Four floats, each clamped to 0..1, to a D3DCOLOR with alpha in the top byte.
D3DCOLOR FogColorToD3D(const D3DXCOLOR& color);

struct CustomFogGroup {
    std::string m_sName;
    FogController m_Controller;
    std::set<GeomObject*> m_Objects; // not owned
};

class FogGroups {
public:
    FogGroups() = default;
    FogGroups(const FogGroups&) = delete;
    FogGroups& operator=(const FogGroups&) = delete;

    // The default controller, then the groups of "custom_fog.txt", all under "Fog.Controller".
    void Setup(Scene& scene, TuningControl& tuning);
    // Per frame: every controller follows the camera; the groups' objects take their fog.
    void Update(Camera* camera);

    FogController m_DefaultController;
    std::string m_sDefaultName = "Default";
    // Stable addresses: the tuning callbacks hold their controller.
    std::vector<std::unique_ptr<CustomFogGroup>> m_Groups;
};
