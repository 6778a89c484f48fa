/*
 * Prepares the materials an object wears while it is drawn into a water picture. Build checks each
 * mesh's material and, if a map to be switched off is present, takes a copy from the shared store
 * and records original and copy at the mesh's index. The swapping itself is left to the passes,
 * for which a null replacement means that the mesh keeps its own material.
 */
#include "WaterObjectEntry.h"

#include "Graphics/Material.h"
#include "Scene/GeomObject.h"

namespace {
constexpr MaterialEffect::Slot kSwitchedOff[] = {MaterialEffect::SlotBump, MaterialEffect::SlotEnvironment,
                                                 MaterialEffect::SlotEnvironmentAlpha, MaterialEffect::SlotProjection,
                                                 MaterialEffect::SlotSpecular};

bool NeedsClone(const Material& material)
{
    for (MaterialEffect::Slot slot : kSwitchedOff)
        if (material.m_Effect.m_Slots[slot].present)
            return true;
    return false;
}

Material* CloneOf(Material* source, WaterMaterialClones& clones)
{
    // The lookup inserts a null entry for a new source, so null means the copy has yet to be made.
    std::unique_ptr<Material>& clone = clones[source];
    if (!clone) {
        clone = std::make_unique<Material>(*source, source->m_sName + "_clone");
        for (MaterialEffect::Slot slot : kSwitchedOff)
            clone->m_Effect.m_Slots[slot].present = false;
        clone->m_Effect.m_sEffectPattern = "Basic.*";
        clone->m_bChanged = true;
    }
    return clone.get();
}
} // namespace

void WaterObjectEntry::Build(GeomObject* object, bool noReplacement, WaterMaterialClones& clones)
{
    m_pObject = object;
    m_SavedMaterials.clear();
    m_ReplacementMaterials.clear();
    if (noReplacement)
        return;
    for (size_t i = 0; i < object->m_Meshes.size(); ++i) {
        Material* material = object->m_Meshes[i]->m_pMaterial;
        if (!material || !NeedsClone(*material))
            continue;
        // Sized only once a mesh needs it; later calls change nothing. With three meshes of which
        // the second needs a copy, the list reads null, copy, null.
        m_SavedMaterials.resize(object->m_Meshes.size(), nullptr);
        m_ReplacementMaterials.resize(object->m_Meshes.size(), nullptr);
        m_SavedMaterials[i] = material;
        m_ReplacementMaterials[i] = CloneOf(material, clones);
    }
}

int WaterObjectEntry::CountReplacements() const
{
    int count = 0;
    for (const Material* material : m_ReplacementMaterials)
        count += material != nullptr;
    return count;
}
