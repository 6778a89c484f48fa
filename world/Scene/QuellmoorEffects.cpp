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
void CQuellmoor::SetupBoat() { }
void CQuellmoor::SetupNoiseObjects() { }
void CQuellmoor::SetupRotationObjects() { }
void CQuellmoor::UpdateRotationObjects() { }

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
void CQuellmoor::SetupBats() { }
void CQuellmoor::RenderBoids() { }
void CQuellmoor::SetupFireflies() { }
void CQuellmoor::RenderFireflies() { }
void CQuellmoor::SetupLeaves() { }
void CQuellmoor::RenderLeavesSet(const CWorldFrameStates::CFogParameters&) { }
void CQuellmoor::DrawLeaves() { }
void CQuellmoor::SetupSteam() { }
void CQuellmoor::RenderSteam() { }
void CQuellmoor::SetupProjectionShadows() { }
void CQuellmoor::ApplyProjectionShadowTuning() { }
void CQuellmoor::RenderProjectionShadows() { }
void CQuellmoor::SetupFlames() { }
