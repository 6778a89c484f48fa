/*
 * Assigns effects to materials by the start of their names and passes tuning values on to the
 * resulting techniques. InitEffects records each material it takes in m_Groups, and
 * ApplyMaterialTuning walks only those groups, so it has nothing to do until InitEffects has run.
 */
#include "MaterialRules.h"

#include "Graphics/Material.h"
#include "Scene/Scene.h"

const MaterialRule MaterialRules::Rules[3] = {
    {"Window", ".*", true},
    {"Lightmap_front", "MatDiffMix_MillBlades", false},
    {"Lightmap_back", "MatDiffMix_MillBlades", false},
};

bool MaterialRuleMatches(const std::string& materialName, const std::string& key)
{
    // rfind reports the last occurrence, so 0 means there is no later one: "Window_2" matches
    // "Window", while "WindowWindow" yields 6 and does not.
    return materialName.rfind(key) == 0;
}

void MaterialRules::InitEffects(Scene& scene, IDirect3DCubeTexture9* environment)
{
    for (auto& [name, pointer] : scene.m_Materials) {
        Material* material = pointer.get();
        bool grouped = false;
        // Checked before the rules run, so a repeated call leaves materials from earlier calls
        // alone, while one material can still match several rules in the same pass.
        for (const auto& [key, members] : m_Groups)
            grouped = grouped || members.count(material) != 0;
        if (grouped)
            continue;
        for (const MaterialRule& rule : Rules) {
            if (!MaterialRuleMatches(material->m_sName, rule.m_szKey))
                continue;
            MaterialEffect& effect = material->m_Effect;
            MaterialEffect::MapSlot& slot = effect.m_Slots[MaterialEffect::SlotEnvironment];
            // An environment map the material already has is kept. Without a cube to give, the
            // effect pattern is still switched.
            if (rule.m_bEnvironment && !slot.present && environment) {
                effect.m_Environment.TakeCube(environment);
                slot.present = true;
                material->m_bChanged = true;
            }
            effect.m_sEffectPattern = rule.m_szEffectPattern;
            material->m_bChanged = true;
            m_Groups[rule.m_szKey].insert(material);
        }
    }
}

void MaterialRules::ApplyMaterialTuning(TuningControl& tuning)
{
    for (auto& [key, materials] : m_Groups)
        for (Material* material : materials) {
            if (material->m_bChanged)
                material->Update();
            if (Technique* technique = material->m_Effect.GetTechnique())
                technique->ApplyTuningValues(tuning, "Materials." + key + ".");
        }
}
