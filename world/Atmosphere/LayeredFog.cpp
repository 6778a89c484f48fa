/*
 * Switches materials to a layered-fog effect and feeds those effects their tuning vectors.
 * LoadFogTexture has to run before AddObject or AddMaterial, because a material is given the
 * texture only at the moment it is added. m_Materials serves both to stop a second conversion and
 * to list the materials that ApplyTuning writes to.
 */
#include "LayeredFog.h"

#include "Graphics/DXUtil.h"
#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"
#include "Utils/TuningControl/Leaf.h"
#include "Utils/TuningControl/NodePath.h"
#include "Utils/TuningControl/TuningControl.h"

#include <string>

const char* const LayeredFog::FogTextureName = "fog_map.png";
const char* const LayeredFog::ListName = "LayeredFog.txt";

namespace {
// The texture-cache kind of projection maps.
const int ProjectionMapType = 9;
} // namespace

LayeredFog::LayeredFog() = default;
LayeredFog::~LayeredFog() = default;

void LayeredFog::LoadFogTexture(Scene& scene)
{
    // A texture already cached under this name and kind is reused; it must be a 2D texture for the
    // downcast to hold.
    if (IDirect3DBaseTexture9* cached = scene.m_Textures.FindTexture(FogTextureName, ProjectionMapType)) {
        m_pFogTexture = static_cast<IDirect3DTexture9*>(cached);
        return;
    }
    m_pFogTexture = DXUtil::LoadTextureFromStorage(FogTextureName);
    // On failure the pointer stays null, and materials added later are still converted, but
    // without the fog frame.
    if (!m_pFogTexture) {
        LogPrintf(&MainLog, "Error: can't load texture \"%s\"\n", FogTextureName);
        return;
    }
    scene.m_Textures.AddTexture(FogTextureName, ProjectionMapType, m_pFogTexture);
}

bool LayeredFog::AddObject(GeomObject* object)
{
    for (Mesh* mesh : object->m_Meshes)
        if (mesh && mesh->m_pMaterial)
            AddMaterial(mesh->m_pMaterial);
    return true;
}

void LayeredFog::AddMaterial(Material* material)
{
    // Materials can be shared between meshes. Without this check a second visit would prefix the
    // pattern again, giving "LayeredFog.LayeredFog.", and add another texture frame.
    if (m_Materials.count(material))
        return;
    MaterialEffect& effect = material->m_Effect;
    effect.m_sEffectPattern = "LayeredFog." + effect.m_sEffectPattern;
    MaterialEffect::MapSlot& projection = effect.m_Slots[MaterialEffect::SlotProjection];
    if (!projection.present) {
        projection.present = true;
        material->m_bChanged = true;
    }
    if (m_pFogTexture)
        effect.m_Projection.AddTextureFrame(m_pFogTexture);
    // Set even when the projection slot was already present, because the effect pattern has
    // changed in either case.
    material->m_bChanged = true;
    material->Update();
    m_Materials.insert(material);
}

void LayeredFog::ApplyTuning(TuningControl& tuning)
{
    // Values are read from the tuning tree on each call, so ApplyTuning has to be called again for
    // an edit to reach the effects.
    auto value = [&](const char* name) {
        TuningControl::CLeaf* leaf = tuning.GetPath().GetLeaf(std::string("Fog.LayeredFog.") + name);
        leaf->MarkShownAndUsed();
        return leaf->GetFirstValue().m_fCurrent;
    };
    // The vectors are built once and shared by all materials. SceneSize.y goes in negated, so a
    // tuned 200 is sent as -200.
    const std::pair<const char*, EffectVector4> vectors[] = {
        {"FogParams2", {value("Opacity"), value("Density"), value("HeightMin"), value("HeightMax")}},
        {"Wave1Params", {value("Wave1.Speed.x"), value("Wave1.Speed.y"), value("Wave1.Height"), value("Wave1.Scale")}},
        {"Wave2Params", {value("Wave2.Speed.x"), value("Wave2.Speed.y"), value("Wave2.Height"), value("Wave2.Scale")}},
        {"SceneSize", {value("SceneSize.x"), -value("SceneSize.y"), value("SceneDispl.x"), value("SceneDispl.y")}},
    };
    for (Material* material : m_Materials) {
        // Pending changes are applied before the technique is fetched, so that the vectors go to
        // the current one.
        if (material->m_bChanged)
            material->Update();
        Technique* technique = material->m_Effect.GetTechnique();
        if (!technique)
            continue;
        for (const auto& [name, vector] : vectors) {
            // A variable the effect lacks is logged and skipped, and the remaining vectors are
            // still set.
            if (!technique->HasVariable(name)) {
                LogPrintf(&MainLog, "Error: Can't find variable \"%s\" in effect \"%s\"\n", name,
                          material->m_Effect.m_Effect.GetName().c_str());
                continue;
            }
            technique->GetVariable(name)->SetVector(vector);
        }
    }
}
