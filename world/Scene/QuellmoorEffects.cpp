// Where the effects of the night landscape join the world scene. Each step is
// called where loading, a tuning change or the frame needs it; until its
// effect is part of the scene class the step leaves the scene as it is:
// nothing is set up, nothing drawn, and the default fog is black with no density.
#include "Scene/Quellmoor.h"

#include "Graphics/EffectManager.h"
#include "Graphics/Material.h"
#include "Living/SceneTuningSetters.h"
#include "ProjectionShadowSetup.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/InView.h"
#include "StarrySkySetup.h"
#include "Utils/Log.h"

// Sky dome and stars.
void CQuellmoor::InitSkybox() { m_SkyDome.InitSkybox(m_pMainScene.get()); }
void CQuellmoor::SetupStarrySky() { StarrySkySetup::Setup(m_StarrySky, m_Tuning, *m_pMainScene); }
void CQuellmoor::RenderSky()
{
    if (m_pMainScene->m_pCurrentCamera)
        m_SkyDome.RenderSky(
            m_pMainScene->m_pCurrentCamera, [this] { m_StarrySky.Render(); }, m_StarrySky.CoversSky());
}

// Boats, swinging vanes and rotors.
void CQuellmoor::SetupBoat()
{
    m_pNoiseObjects = std::make_unique<CNoiseObjects>(*m_pMainScene, m_Tuning);
    m_pNoiseObjects->SetupBoat();
}
void CQuellmoor::SetupNoiseObjects() { m_pNoiseObjects->SetupNoiseObjects(); }
void CQuellmoor::SetupRotationObjects()
{
    m_pRotors = std::make_unique<CRotationObjects>(*m_pMainScene, m_Tuning);
    m_pRotors->SetupRotationObjects();
}
void CQuellmoor::UpdateRotationObjects()
{
    if (m_pRotors)
        m_pRotors->UpdateRotationObjects(float(m_Timer.GetTime()), float(m_Timer.GetElapsedTime()));
}

// Distance fog by view direction and the layered ground fog.
void CQuellmoor::SetupFogController() { m_Fog.Setup(*m_pMainScene, m_Tuning); }
bool CQuellmoor::AddLayeredFogObject(GeomObject* object) { return m_LayeredFog.AddObject(object); }
void CQuellmoor::ApplyLayeredFogTuning() { m_LayeredFog.ApplyTuning(m_Tuning); }
void CQuellmoor::UpdateFog() { m_Fog.Update(m_pMainScene->m_pCurrentCamera); }
void CQuellmoor::EvaluateFog(D3DCOLOR* color, float* density)
{
    FogController& fog = m_Fog.m_DefaultController;
    float heading = 0.0f;
    float pitch = 0.0f;
    fog.GetCameraAngles(&heading, &pitch);
    fog.Update(heading, pitch);
    *color = FogColorToD3D(fog.m_ResultColor);
    *density = fog.m_fResultDensity;
}

// Water, its pond, and what it reflects and refracts.
void CQuellmoor::SetupWaterObjects()
{
    m_WaterSetup.SetupWaterObjects(*m_pMainScene, m_Tuning, m_pFogMap, m_LayeredFog.m_Materials);
}
void CQuellmoor::SetupWater()
{
    m_WaterSetup.SetupWater(*m_pMainScene, m_Water, m_Tuning, m_pEnvironmentCube,
                            CSceneTuningSetters::BeforeReflectionHook([this] { RenderSky(); }, m_Clouds.m_Queue),
                            m_nGraphicsQuality >= 2 ? 2 : 1);
    // The shadow and fog layers over the lake draw only with their own effects:
    // with the lake's plain material they would cover the water.
    m_WaterLayers.clear();
    for (GeomObject* layer : {m_WaterSetup.m_pWaterShadow, m_WaterSetup.m_pWaterFog}) {
        if (!layer || layer->m_Meshes.empty())
            continue;
        const MaterialEffect& effect = layer->m_Meshes[0]->m_pMaterial->m_Effect;
        if (EffectManager::Instance()->FindEffectForMaps(effect.PresentMapNames(), effect.m_sEffectPattern))
            m_WaterLayers.push_back(layer);
        else
            LogPrintf(&MainLog, "Water: %s left out, no \"%s\" effect\n", layer->m_sName.c_str(),
                      effect.m_sEffectPattern.c_str());
    }
}
void CQuellmoor::RenderWaterTextures(D3DCOLOR fogColor, float fogDensity)
{
    Camera* camera = m_pMainScene->m_pCurrentCamera;
    // The mirror and under-water pictures (a second drawing of the sky and the
    // valley) only show on the lake: none while it is out of view.
    const GeomObject* lake = m_Water.m_pWaterObject;
    m_bLakeInView = camera && lake &&
                    BoxInView(lake->GetBoundingBoxMin(false), lake->GetBoundingBoxMax(false), camera->m_FrustumPlanes);
    if (!m_bLakeInView)
        return;
    m_Water.m_bReflectionFog = true;
    m_Water.m_fReflectionFogDensity = fogDensity;
    m_Water.m_ReflectionFogColor =
        D3DXCOLOR(float((fogColor >> 16) & 0xFF) / 255.0f, float((fogColor >> 8) & 0xFF) / 255.0f,
                  float(fogColor & 0xFF) / 255.0f, 1.0f);
    m_Water.RenderTextures(camera);
}
void CQuellmoor::RenderWater()
{
    if (!m_bLakeInView)
        return;
    m_Water.Render();
    for (GeomObject* layer : m_WaterLayers)
        layer->RenderMesh(0);
}

// Cloud order, material rules and the environment renderer's hook.
void CQuellmoor::SetupClouds()
{
    m_Clouds.Setup(*m_pMainScene);
    // The mirror draws the ordered clouds with its sky; one that its list names too
    // would be drawn a second time over them.
    m_Water.RemoveAboveWaterParts(m_Clouds.m_Queue);
}
void CQuellmoor::InitEffects() { m_MaterialRules.InitEffects(*m_pMainScene, m_pEnvironmentCube); }
void CQuellmoor::ApplyMaterialTuning() { m_MaterialRules.ApplyMaterialTuning(m_Tuning); }
void CQuellmoor::OnEffectsUpdated(std::shared_ptr<Effect>& effect) { ReapplyTuningForEffect(effect, m_Tuning); }
void CQuellmoor::RenderEnvironment()
{
    RenderEnvironmentPass(
        *m_pMainScene, [this] { RenderSky(); }, [this] { DrawLeaves(); });
}

// Bats, fireflies, leaves, steam, shadows and flames.
void CQuellmoor::SetupBats() { m_Bats.SetupBats(*m_pMainScene, m_Tuning, m_nGraphicsQuality); }
void CQuellmoor::RenderBoids() { m_Bats.RenderBoids(); }
void CQuellmoor::SetupFireflies() { m_Fireflies.SetupFireflies(*m_pMainScene, m_Tuning); }
void CQuellmoor::RenderFireflies()
{
    if (m_pMainScene->m_pCurrentCamera)
        m_Fireflies.RenderFireflies(*m_pMainScene->m_pCurrentCamera);
}
void CQuellmoor::SetupLeaves()
{
    m_pLeaves = std::make_unique<CLeavesSetup>(*m_pMainScene, m_Tuning);
    m_pLeaves->SetupLeaves(m_nGraphicsQuality >= 2);
}
void CQuellmoor::RenderLeavesSet(const CWorldFrameStates::CFogParameters& fog)
{
    m_LeavesFog.color = fog.dwColor;
    m_LeavesFog.mode = DWORD(fog.nMode);
    m_LeavesFog.density = fog.fDensity;
    m_LeavesFog.start = fog.fLinearStart;
    m_LeavesFog.end = fog.fLinearEnd;
}
// Also the environment pass's leaves: they keep the frame's fog.
void CQuellmoor::DrawLeaves()
{
    if (m_pLeaves)
        m_pLeaves->DrawLeaves(m_LeavesFog);
}
void CQuellmoor::SetupSteam() { m_Steam.Setup(*m_pMainScene, m_Tuning); }
void CQuellmoor::RenderSteam() { m_Steam.Render(m_pMainScene->m_pCurrentCamera); }
void CQuellmoor::SetupProjectionShadows()
{
    CProjectionShadowSetup::SetupProjectionShadows(*m_pMainScene, m_Tuning, m_pShadow1, m_pShadow2);
}
void CQuellmoor::ApplyProjectionShadowTuning()
{
    CProjectionShadowSetup::ApplyProjectionShadowTuning(m_Tuning, m_pShadow1.get(), m_pShadow2.get());
}
void CQuellmoor::RenderProjectionShadows()
{
    Camera* camera = m_pMainScene->m_pCurrentCamera;
    if (!camera)
        return;
    for (CProjectionShadow* shadow : {m_pShadow2.get(), m_pShadow1.get()}) {
        if (shadow && shadow->m_bActive) {
            shadow->m_pViewerCamera = camera;
            shadow->Update();
        }
    }
    for (CProjectionShadow* shadow : {m_pShadow2.get(), m_pShadow1.get()})
        if (shadow && shadow->m_bActive)
            shadow->Render(camera);
}
void CQuellmoor::SetupFlames() { m_Flames.SetupFlames(*m_pMainScene, m_Tuning); }
void CQuellmoor::RenderFlames() { m_Flames.DrawFlames(); }
