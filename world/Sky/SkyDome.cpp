#include "SkyDome.h"

#include "AstronomicalClock.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/Material.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"

namespace {
const float FarPlaneDepth = 0.99999899f;

// Out of the render queue: the world scene draws it itself.
GeomObject* TakeOutOfQueue(Scene* scene, const char* name)
{
    GeomObject* object = scene->FindGeomObject(name);
    if (object)
        RenderQueueRemove(scene->m_RenderQueue, object);
    return object;
}

// Sets the far-plane projection made from the current one; returns the current one.
D3DMATRIX SetFarPlaneProjection(CDeviceStateManager* states)
{
    const D3DMATRIX current = *states->GetTransform(D3DTS_PROJECTION);
    const D3DMATRIX far = FarPlaneProjection(current);
    states->SetTransform(D3DTS_PROJECTION, &far);
    return current;
}
} // namespace

CTimer* GetSkyTimer() { return CAstronomicalClock::GetInstance()->GetTimer(); }

D3DMATRIX FarPlaneProjection(const D3DMATRIX& projection)
{
    D3DMATRIX far = projection;
    for (int row = 0; row < 4; row++)
        far.m[row][2] = FarPlaneDepth * far.m[row][3];
    return far;
}

void CSkyDome::InitSkybox(Scene* scene)
{
    m_SkyboxObjects = scene->FindObjects("Skybox.*");
    for (GeomObject* object : m_SkyboxObjects) {
        RenderQueueRemove(scene->m_RenderQueue, object);
        object->m_dwZWrite = FALSE;
        // The dome's textures must not wrap round at its edges.
        for (Mesh* mesh : object->m_Meshes) {
            if (!mesh->m_pMaterial)
                continue;
            Map& diffuse = mesh->m_pMaterial->m_Effect.m_Diffuse;
            diffuse.m_AddressU = D3DTADDRESS_CLAMP;
            diffuse.m_AddressV = D3DTADDRESS_CLAMP;
            diffuse.m_bDirty = true;
        }
    }
    m_pPanorama = TakeOutOfQueue(scene, "Panorama_far01");
    m_pMoon = TakeOutOfQueue(scene, "Moon");
    m_pMoonHalo = TakeOutOfQueue(scene, "bb2_Moon_halo_01");
    if (m_pMoonHalo)
        m_pMoonHalo->m_dwZWrite = FALSE;
}

void CSkyDome::RenderSky(Camera* camera, const std::function<void()>& drawStarrySky, bool starsCoverDome)
{
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    states->PushStates();
    states->SetRenderState(D3DRS_FOGENABLE, FALSE);
    // Without the lake mirror's clip plane: the far-plane projection has no
    // inverse to carry the plane into clip space for shader draws, and the
    // plane came out arbitrary and cut holes into the mirrored sky. At the far
    // plane the mirror shows only the sky above the water anyway.
    states->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    camera->Apply();

    const D3DMATRIX scene = SetFarPlaneProjection(states);
    const D3DMATRIX sky = *states->GetTransform(D3DTS_PROJECTION);
    for (GeomObject* object : m_SkyboxObjects) {
        object->m_AlphaBlend = {true, FALSE};
        object->m_AlphaTest = {true, FALSE};
        if (!starsCoverDome)
            object->RenderMesh(0);
    }
    states->SetTransform(D3DTS_PROJECTION, &scene);

    states->PushStates();
    states->SetRenderState(D3DRS_FOGENABLE, FALSE);
    const D3DMATRIX beforeStars = SetFarPlaneProjection(states);
    if (drawStarrySky)
        drawStarrySky();
    states->SetTransform(D3DTS_PROJECTION, &beforeStars);
    states->PopStates();

    // The dome's translucent parts over the stars, by their alpha whatever blending
    // the last frame left behind.
    states->SetTransform(D3DTS_PROJECTION, &sky);
    states->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    states->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (GeomObject* object : m_SkyboxObjects) {
        object->m_AlphaBlend = {true, TRUE};
        object->RenderMesh(0);
    }
    states->SetTransform(D3DTS_PROJECTION, &scene);
    states->PopStates();
}
