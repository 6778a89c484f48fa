// The scene's tunable parameters: for every light its attenuation, range,
// shader smoothing, colour and on/off switch below "<prefix><light>.", and
// for every material the tunable values of its effect below
// "<prefix>Materials.<material>.". Names have spaces and dots made "_".
#include "Scene/Scene.h"

#include "Graphics/Material.h"
#include "Scene/Light.h"
#include "Utils/TuningControl/TuningControl.h"

void Scene::InitTuning(TuningControl* tuning, const std::string& prefix)
{
    // Off and on again, so that the scene is told of reloads exactly once.
    EffectManager* manager = EffectManager::Instance();
    manager->RemoveObserver(this);
    manager->AddObserver(this);
    m_pTuningControl = tuning;
    BindLightTuning(prefix);
    BindMaterialTuning(prefix);
}

void Scene::BindLightTuning(const std::string& prefix)
{
    if (!m_pTuningControl)
        return;
    TuningControl& tuning = *m_pTuningControl;
    const auto whileAlive = [alive = std::weak_ptr<const void>(m_pLifetime)](auto apply) {
        return [alive, apply](auto... values) {
            if (!alive.expired())
                apply(values...);
        };
    };
    for (Light* light : m_Lights) {
        const std::string base = prefix + SanitizeName(light->m_sName) + ".";
        const D3DLIGHT9 loaded = light->m_Light;
        const std::string attenuation[3] = {base + "AttenuationConst", base + "AttenuationLinear",
                                            base + "AttenuationQuadratic"};
        const std::string colour[3] = {base + "Color.r", base + "Color.g", base + "Color.b"};

        // The pack's values seed parameters the tuning file does not have.
        tuning.GetValuePtrWithDefault(attenuation[0], loaded.Attenuation0);
        tuning.GetValuePtrWithDefault(attenuation[1], loaded.Attenuation1);
        tuning.GetValuePtrWithDefault(attenuation[2], loaded.Attenuation2);
        tuning.GetValuePtrWithDefault(base + "Range", light->m_fLoadedRange);
        tuning.GetValuePtrWithDefault(base + "Enable", 1.0f);

        tuning.Register3(attenuation[0], attenuation[1], attenuation[2], whileAlive([light](float c, float l, float q) {
                             light->m_Light.Attenuation0 = c;
                             light->m_Light.Attenuation1 = l;
                             light->m_Light.Attenuation2 = q;
                         }));
        tuning.Register(base + "Range", whileAlive([light](float range) { light->m_fLoadedRange = range; }));
        tuning.Register(base + "ShaderAttenuationSmooth",
                        whileAlive([light](float smooth) { light->m_fShaderAttenuationSmooth = smooth; }));
        tuning.Register(base + "Enable", whileAlive([light](float enable) { light->m_bEnabled = enable > 0.5f; }));

        tuning.GetValuePtrWithDefault(colour[0], loaded.Diffuse.r);
        tuning.GetValuePtrWithDefault(colour[1], loaded.Diffuse.g);
        tuning.GetValuePtrWithDefault(colour[2], loaded.Diffuse.b);
        tuning.Register3(colour[0], colour[1], colour[2], whileAlive([light](float r, float g, float b) {
                             light->m_Light.Diffuse = light->m_Light.Specular = D3DCOLORVALUE{r, g, b, 1.0f};
                         }));
    }
}

void Scene::BindMaterialTuning(const std::string& prefix)
{
    if (!m_pTuningControl)
        return;
    for (const auto& [name, material] : m_Materials) {
        if (material->m_bChanged)
            material->Update();
        Technique* technique = material->m_Effect.GetTechnique();
        if (!technique)
            continue;
        // The callbacks hold the material weakly: the tree may outlive the scene.
        const std::weak_ptr<Material> weak = material;
        auto selected = [weak]() -> Technique* {
            const std::shared_ptr<Material> current = weak.lock();
            if (!current)
                return nullptr;
            if (current->m_bChanged)
                current->Update();
            return current->m_Effect.GetTechnique();
        };
        technique->RegisterTuning(selected, *m_pTuningControl, prefix + "Materials." + SanitizeName(name) + ".");
    }
    // "Scene.Materials.Bump_Rock_01.Shine" is shown as "BumpMaterials.Rock.Shine".
    m_pTuningControl->AddRenameRule(R"(.*Materials\.[Bb]ump_(.+?)_.+\.(.+))", R"(BumpMaterials.\1.\2)");
}

void Scene::OnEffectsUpdated(std::shared_ptr<Effect>&)
{
    if (!m_pTuningControl)
        return;
    m_pTuningControl->ApplyAll();
    BindMaterialTuning("Scene.");
}
