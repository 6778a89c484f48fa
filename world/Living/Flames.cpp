#include "Flames.h"

#include "LivingRandom.h"

#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/TuningControl/TuningControl.h"

#include <algorithm>
#include <memory>

namespace {
// Moves every part of object from the scene's queue to the flames list.
void TakeParts(Scene& scene, GeomObject* object, RenderQueue& flames)
{
    for (unsigned i = 0; i < object->GetPartCount(); ++i)
        flames.push_back(object->GetPart(i));
    RenderQueueRemove(scene.m_RenderQueue, object);
}
} // namespace

void CFlames::SetupFlames(Scene& scene, TuningControl& tuning)
{
    tuning.GetValuePtrWithDefault("Flames.FPS_From", 20);
    tuning.GetValuePtrWithDefault("Flames.FPS_To", 30);

    for (GeomObject* flame : scene.FindObjects("(bb_(Candle|Brazier|Torch)_flame|Bonfire_fire).*")) {
        for (Mesh* mesh : flame->m_Meshes) {
            if (!mesh->m_pMaterial)
                continue;
            const std::string name = mesh->m_pMaterial->m_sName + "_" + flame->m_sName;
            auto material = std::make_shared<Material>(*mesh->m_pMaterial, name);
            scene.m_Materials[name] = material;
            // Every change of either value draws a new rate and start for
            // every flame, as long as the scene holds the material.
            tuning.Register2("Flames.FPS_From", "Flames.FPS_To",
                             [weak = std::weak_ptr<Material>(material)](float from, float to) {
                                 if (std::shared_ptr<Material> held = weak.lock()) {
                                     Map& frames = held->m_Effect.m_DiffuseAlpha;
                                     frames.SetFrameRate(RandomRange(from, to));
                                     frames.SetTimeOffset(float(rand()) * 0.0003051851f);
                                 }
                             });
            mesh->SetMaterial(material.get());
        }
        flame->m_AlphaBlend = {true, TRUE};
        flame->m_SrcBlend = {true, D3DBLEND_ONE};
        flame->m_DestBlend = {true, D3DBLEND_ONE};
        flame->m_dwZWrite = FALSE;
        TakeParts(scene, flame, m_Flames);
    }

    // Fog fades an additive halo to black instead of tinting it.
    for (GeomObject* halo : scene.FindObjects("bb2_[Hh]alo.*")) {
        halo->m_AlphaBlend = {true, TRUE};
        halo->m_SrcBlend = {true, D3DBLEND_ONE};
        halo->m_DestBlend = {true, D3DBLEND_ONE};
        halo->m_FogColor = {true, 0};
        TakeParts(scene, halo, m_Flames);
    }
}

void CFlames::DrawFlames() { RenderQueueRun(m_Flames); }
