// The foliage drawn by the leaves pass: makes a Leaves object of a scene
// object (taking it out of the scene) and hands the frame's fog to every one.
#pragma once

#include <d3d9types.h>

#include <memory>
#include <string>
#include <vector>

class Leaves;
class Scene;

// The fog the scene gives the fixed-function states, as one record.
struct LeavesFogSettings {
    D3DCOLOR color = 0;
    DWORD mode = 0; // D3DFOGMODE: 0 none, 1 exp, 2 exp2, 3 linear
    DWORD unused = 0;
    float density = 0;
    float start = 0; // not passed on
    float end = 0; // not passed on
};

class LeavesManager {
public:
    explicit LeavesManager(Scene* scene);
    ~LeavesManager();
    LeavesManager(const LeavesManager&) = delete;
    LeavesManager& operator=(const LeavesManager&) = delete;

    // The new Leaves of the named geometry object, or null (logged) for a name
    // the scene lacks or an object without meshes.
    Leaves* AddLeaves(const std::string& name);
    void SetFog(const LeavesFogSettings& settings);

    Scene* m_pScene;
    LeavesFogSettings m_Fog;
    std::vector<Leaves*> m_Leaves; // in the order added
    bool m_bLighting = true;
    bool m_bMaterialEffects = true;

private:
    std::vector<std::unique_ptr<Leaves>> m_Owned;
};
