// Materials switched to other effects by the start of their names: the
// windows ("Window...") get the scene's environment cube, the mill blades'
// light-mapped materials ("Lightmap_front...", "Lightmap_back...") the
// diffuse-mix blade effect. Their effects' tunable values come from the
// "Materials.<key>." parameters.
#pragma once

#include <d3d9.h>

#include <map>
#include <set>
#include <string>

class Material;
class Scene;
class TuningControl;

struct MaterialRule {
    const char* m_szKey;
    const char* m_szEffectPattern;
    bool m_bEnvironment;
};

// Whether the name begins with the key and holds it only once.
bool MaterialRuleMatches(const std::string& materialName, const std::string& key);

class MaterialRules {
public:
    static const MaterialRule Rules[3];

    // Applies every matching rule, in table order, to each material of the
    // scene not yet in a group.
    void InitEffects(Scene& scene, IDirect3DCubeTexture9* environment);
    void ApplyMaterialTuning(TuningControl& tuning);

    std::map<std::string, std::set<Material*>> m_Groups; // by key; not owned
};
