// An object drawn into one of the water's pictures, with the materials its
// meshes swap to while it is drawn there: copies named "<material>_clone"
// without the bump, environment, projection and specular maps, which pick a
// "Basic.*" effect. A material gets one copy, kept in the water's store of
// copies: shared by every entry and every later set-up of the same water,
// and freed with it.
#pragma once

#include <map>
#include <memory>
#include <vector>

class GeomObject;
class Material;

// Copies by source material.
using WaterMaterialClones = std::map<const Material*, std::unique_ptr<Material>>;

class WaterObjectEntry {
public:
    // noReplacement: the meshes keep their own materials.
    void Build(GeomObject* object, bool noReplacement, WaterMaterialClones& clones);
    // The number of meshes that got a replacement.
    int CountReplacements() const;

    GeomObject* m_pObject = nullptr;
    std::vector<Material*> m_SavedMaterials;
    std::vector<Material*> m_ReplacementMaterials;
};
