// Where the effects of the night landscape join the world scene. Each step is
// called where loading, a tuning change or the frame needs it; until its
// effect is part of the scene class the step leaves the scene as it is:
// nothing is set up, nothing drawn, and the default fog is black with no density.
#include "Scene/Quellmoor.h"

#include "StarrySkySetup.h"

// Sky dome and stars.
void CQuellmoor::InitSkybox() { m_SkyDome.InitSkybox(m_pMainScene.get()); }
void CQuellmoor::SetupStarrySky() { StarrySkySetup::Setup(m_StarrySky, m_Tuning, *m_pMainScene); }
void CQuellmoor::RenderSky()
{
    if (m_pMainScene->m_pCurrentCamera)
        m_SkyDome.RenderSky(m_pMainScene->m_pCurrentCamera, [this] { m_StarrySky.Render(); });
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
void CQuellmoor::SetupFogController() { }
bool CQuellmoor::AddLayeredFogObject(GeomObject*) { return false; }
void CQuellmoor::ApplyLayeredFogTuning() { }
void CQuellmoor::UpdateFog() { }
void CQuellmoor::EvaluateFog(D3DCOLOR* color, float* density)
{
    *color = 0;
    *density = 0.0f;
}

// Water, its pond, and what it reflects and refracts.
void CQuellmoor::SetupWaterObjects() { }
void CQuellmoor::SetupWater() { }
void CQuellmoor::RenderWater() { }

// Cloud order, material rules and the environment renderer's hook.
void CQuellmoor::SetupClouds() { }
void CQuellmoor::InitEffects() { }
void CQuellmoor::ApplyMaterialTuning() { }
void CQuellmoor::OnEffectsUpdated(std::shared_ptr<Effect>&) { }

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
void CQuellmoor::SetupSteam() { }
void CQuellmoor::RenderSteam() { }
void CQuellmoor::SetupProjectionShadows() { }
void CQuellmoor::ApplyProjectionShadowTuning() { }
void CQuellmoor::RenderProjectionShadows() { }
void CQuellmoor::SetupFlames() { m_Flames.SetupFlames(*m_pMainScene, m_Tuning); }
void CQuellmoor::RenderFlames() { m_Flames.DrawFlames(); }
