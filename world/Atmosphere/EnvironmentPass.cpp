#include "EnvironmentPass.h"

#include "Engine/Effect.h"
#include "Graphics/DeviceStateManager.h"
#include "Scene/Scene.h"
#include "Graphics/TexMap.h"
#include "Scene/SimpleCamera.h"
#include "Utils/TuningControl/TuningControl.h"

void RenderEnvironmentPass(Scene& scene, const std::function<void()>& drawSky, const std::function<void()>& drawLeaves)
{
    Camera* previous = scene.m_pCurrentCamera;
    if (!previous)
        return;
    // The pass publishes its camera process-wide; the scene's own comes back after.
    Camera* const previousCurrent = Camera::CurrentCamera;
    Camera* const previousBillboard = Object::BillboardCamera;
    Camera* const previousView = Map::ViewCamera;
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    CSimpleCamera camera(*previous);
    camera.m_mProjection = *states->GetTransform(D3DTS_PROJECTION);
    camera.m_mView = camera.m_mViewSource = *states->GetTransform(D3DTS_VIEW);
    const D3DXVECTOR3 origin(0, 0, 0);
    D3DXVec3TransformCoord(&camera.m_vPosition, &origin, &camera.m_mViewSource);
    camera.m_vPosition = -camera.m_vPosition;

    const DWORD fogEnable = states->GetRenderState(D3DRS_FOGENABLE);
    const DWORD fogDensity = states->GetRenderState(D3DRS_FOGDENSITY);
    scene.m_pCurrentCamera = &camera;
    if (drawSky)
        drawSky();
    states->SetRenderState(D3DRS_FOGENABLE, FALSE);
    states->SetRenderState(D3DRS_FOGDENSITY, 0);
    scene.Update();
    if (drawLeaves)
        drawLeaves();
    scene.m_pCurrentCamera = previous;
    Camera::CurrentCamera = previousCurrent;
    Object::BillboardCamera = previousBillboard;
    Map::ViewCamera = previousView;
    // The main pass goes on with the fog it had.
    states->SetRenderState(D3DRS_FOGENABLE, fogEnable);
    states->SetRenderState(D3DRS_FOGDENSITY, fogDensity);
}

bool ReapplyTuningForEffect(const std::shared_ptr<Effect>& effect, TuningControl& tuning)
{
    if (!effect || effect->GetName() != "BasicDiffuseBumpLightEnvironment2.0")
        return false;
    tuning.ApplyAll();
    return true;
}
