/*
 * Wires the scene's objects into the water. SetupWater moves the lake out of the scene into this
 * object's ownership, configures the water and then fills its two picture lists from list files
 * and name patterns. SetupWaterObjects prepares the shadow and fog meshes that lie over the
 * surface. It looks the lake up in the scene to clone it, so it has to run before SetupWater takes
 * the lake away.
 */
#include "WaterSetup.h"

#include "Graphics/Material.h"
#include "Living/SceneTuningSetters.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "ShallowWater.h"
#include "Utils/Log.h"

namespace {
Material* FirstMaterial(GeomObject* object)
{
    return object->m_Meshes.empty() ? nullptr : object->m_Meshes[0]->m_pMaterial;
}
} // namespace

bool CWaterSetup::SetupWater(Scene& scene, ShallowWater& water, TuningControl& tuning,
                             IDirect3DBaseTexture9* environment, std::function<void()> reflectionHook, int mode)
{
    GeomObject* lake = scene.FindGeomObject("Water01");
    if (!lake) {
        LogPrintf(&MainLog, "FAILED to find water object: %s\n", "Water01");
        water.m_iMode = 0;
        return false;
    }
    // Ownership moves here, which keeps the raw lake pointers given to the water valid for as long
    // as this member holds the object.
    m_pWaterObject = scene.RemoveObject(lake);
    water.m_pWaterObject = lake;
    water.m_pSimpleWaterObject = lake;
    water.m_iMode = mode;
    water.ComputePlanes();
    water.m_pEnvironmentTexture = environment;
    // The ripple normal map: the lake material's "Specular" map, or its
    // "Bump" map where the pack loader took no specular map.
    if (Material* material = FirstMaterial(lake)) {
        water.m_pBumpTextures[0] = material->m_Effect.m_Specular.GetCurrentTexture();
        if (!water.m_pBumpTextures[0] && material->m_Effect.m_Bump.HasFrames())
            water.m_pBumpTextures[0] = material->m_Effect.m_Bump.m_Frames.front();
    }
    water.m_Pond.m_sEffectFileName = "JapaneseWater.fx";
    water.m_Pond.m_bPlanarSpecular = false;
    water.m_Pond.m_bSimpleDiffuse = false;
    water.Setup(tuning, "Water");
    // Setup can switch the water off itself. The result is still true because the lake was found,
    // but no lists are loaded and the hook is dropped.
    if (water.m_iMode == 0)
        return true;

    m_pUnderwaterList = std::make_shared<CObjectList>(&scene);
    // The handler holds the water by reference, so the water must outlive any use of this list.
    m_pUnderwaterList->SetHandler(CSceneTuningSetters::WaterListHandler(
        [&water](GeomObject* object) { water.AddUnderWaterObject(object, false); }));
    m_pUnderwaterList->Load("UnderwaterObjects.txt");
    for (GeomObject* object : scene.FindObjects("Underwater_.*")) {
        // The one object with exactly this name keeps its own materials; the others may get
        // copies.
        water.AddUnderWaterObject(object, object->m_sName == "Underwater_Land_sight01_01");
        RenderQueueRemove(scene.m_RenderQueue, object);
    }
    m_pAbovewaterList = std::make_shared<CObjectList>(&scene);
    m_pAbovewaterList->SetHandler(
        CSceneTuningSetters::WaterListHandler([&water](GeomObject* object) { water.AddAboveWaterObject(object); }));
    m_pAbovewaterList->Load("AbovewaterObjects.txt");
    for (GeomObject* object : scene.FindObjects("Abovewater_.*")) {
        water.AddAboveWaterObject(object);
        RenderQueueRemove(scene.m_RenderQueue, object);
    }
    // Unlike the objects above, these stay in the scene's render queue, so they are drawn both
    // directly and in the mirror.
    for (GeomObject* object : scene.FindObjects("(Duck|Swan|Bird)[0-9]*"))
        water.AddAboveWaterObject(object);
    // Calling an empty std::function throws, so only a real hook is stored for the mirror pass.
    if (reflectionHook)
        water.m_BeforeReflectionHooks.push_back(std::move(reflectionHook));
    return true;
}

void CWaterSetup::SetupWaterObjects(Scene& scene, TuningControl& tuning, IDirect3DBaseTexture9* fogTexture,
                                    std::set<Material*>& layeredFogMaterials)
{
    // Replacing the token expires the callbacks registered by an earlier set-up, which hold only a
    // weak reference to it.
    m_pLayersAlive = std::make_shared<int>(0);
    m_pWaterShadow = scene.FindGeomObject("Water_shadow_01");
    if (!m_pWaterShadow)
        return;
    if (GeomObject* lake = scene.FindGeomObject("Water01"))
        m_pWaterFog = lake->Clone("Fog", &scene, nullptr, false, true, false);
    RenderQueueRemove(scene.m_RenderQueue, m_pWaterShadow);
    if (m_pWaterFog)
        RenderQueueRemove(scene.m_RenderQueue, m_pWaterFog);

    if (Material* material = FirstMaterial(m_pWaterShadow)) {
        material->m_Effect.m_sEffectPattern = "WaterSpecular";
        material->m_bChanged = true;
        material->Update();
        const std::weak_ptr<const void> alive = m_pLayersAlive;
        if (Technique* technique = material->m_Effect.GetTechnique())
            technique->RegisterTuning(
                [material, alive]() -> Technique* {
                    // The technique is asked for anew on each call rather than captured, so a
                    // change of effect is followed.
                    return alive.expired() ? nullptr : material->m_Effect.GetTechnique();
                },
                tuning, "Water.");
    }
    Material* fog = m_pWaterFog ? FirstMaterial(m_pWaterFog) : nullptr;
    if (!fog)
        return;
    auto& projection = fog->m_Effect.m_Slots[MaterialEffect::SlotProjection];
    if (!projection.present) {
        projection.present = true;
        fog->m_bChanged = true;
    }
    if (fogTexture)
        fog->m_Effect.m_Projection.AddTextureFrame(fogTexture);
    fog->m_Effect.m_sEffectPattern = "WaterFog";
    fog->m_bChanged = true;
    fog->Update();
    layeredFogMaterials.insert(fog);
}
