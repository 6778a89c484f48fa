#include "ProjectionShadow.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/Material.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Light.h"
#include "Scene/Scene.h"
#include "Utils/IStorageFile.h"
#include "Utils/Log.h"
#include "Utils/MainStorage.h"

#include <d3dx9tex.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr DWORD kWhiteBorder = 0x00FFFFFF;

void SetProjectionStage(CDeviceStateManager* states, DWORD stage)
{
    states->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
    states->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER);
    states->SetSamplerState(stage, D3DSAMP_BORDERCOLOR, kWhiteBorder);
    states->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    states->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
}

void SetLightMapStage(CDeviceStateManager* states, DWORD stage, const Map& map)
{
    states->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, map.GetTexCoordIndex());
    states->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, map.GetTransformFlags());
    states->SetSamplerState(stage, D3DSAMP_ADDRESSU, map.m_AddressU);
    states->SetSamplerState(stage, D3DSAMP_ADDRESSV, map.m_AddressV);
}
} // namespace

IDirect3DBaseTexture9* LightMapTextureOf(Material* material)
{
    return material ? material->m_Effect.m_Light.GetCurrentTexture() : nullptr;
}

CProjectionShadow::CProjectionShadow(Scene* scene)
    : m_pStates(CDeviceStateManager::Instance())
    , m_pScene(scene)
{
    D3DXMatrixIdentity(&m_mTexture);
    m_RotationTimer.SetTime(0);
    m_RotationTimer.SetSpeed(1);
}

CProjectionShadow::~CProjectionShadow()
{
    if (m_pProjectionTexture)
        m_pProjectionTexture->Release();
}

void CProjectionShadow::LoadProjectionTexture(const std::string& name)
{
    Storage::CMainStorage* storage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* file = storage->Open(name);
    if (!file) {
        LogPrintf(&MainLog, "Error: Failed to open projection texture file name \"%s\".\n", name.c_str());
        return;
    }
    std::vector<char> bytes(file->GetSize());
    file->Read(bytes.data(), uint32_t(bytes.size()));
    if (m_pProjectionTexture)
        m_pProjectionTexture->Release();
    m_pProjectionTexture = nullptr;
    const HRESULT result = D3DXCreateTextureFromFileInMemoryEx(
        m_pStates->m_pDevice, bytes.data(), UINT(bytes.size()), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_A8R8G8B8,
        D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE, D3DX_FILTER_TRIANGLE, 0, nullptr, nullptr, &m_pProjectionTexture);
    if (FAILED(result))
        m_pProjectionTexture = nullptr;
    m_pStates->CountLoadedTexture(result, m_pProjectionTexture);
    storage->Close(file);
}

void CProjectionShadow::AddShadowedObject(const std::string& name)
{
    GeomObject* object = m_pScene->FindGeomObject(name);
    if (!object) {
        LogPrintf(&MainLog, "ERROR: Trying to add NULL to shadowed objects. Object name: \"%s\"\n", name.c_str());
        return;
    }
    m_ShadowedObjects.push_back(object);
}

std::vector<Light*> CProjectionShadow::SceneLights() const
{
    std::vector<Light*> lights;
    for (const auto& [name, object] : m_pScene->m_Objects)
        if (object->GetType() == Object::TYPE_LIGHT)
            lights.push_back(static_cast<Light*>(object));
    return lights;
}

bool CProjectionShadow::Validate()
{
    if (!m_pViewerCamera || !m_pProjectorCamera)
        return false;
    m_bActive = true;
    for (GeomObject* object : m_ShadowedObjects) {
        m_pStates->PushStates();
        for (Mesh* mesh : object->m_Meshes) {
            if (IDirect3DBaseTexture9* lightMap = LightMapTextureOf(mesh->m_pMaterial))
                SetLightMapPassStates(*mesh->m_pMaterial, lightMap);
            else
                SetPlainPassStates(mesh->m_pMaterial);
            DWORD passes = 0;
            if (FAILED(m_pStates->m_pDevice->ValidateDevice(&passes))) {
                m_pStates->PopStates();
                m_bActive = false;
                return false;
            }
        }
        m_pStates->PopStates();
    }
    const std::vector<Light*> lights = SceneLights();
    for (GeomObject* object : m_ShadowedObjects) {
        for (Mesh* mesh : object->m_Meshes) {
            Material* material = mesh->m_pMaterial;
            if (LightMapTextureOf(material)) {
                auto& slot = material->m_Effect.m_Slots[MaterialEffect::SlotLight];
                if (slot.present) {
                    slot.present = false;
                    material->m_bChanged = true;
                }
                continue;
            }
            object->m_bAmbientOverride = true;
            object->m_dwAmbient = 0xFFFFFFFF;
            // Each light once, however many parts the receiver has.
            for (Light* light : lights)
                if (std::find(object->m_ExcludingLights.begin(), object->m_ExcludingLights.end(), light) ==
                    object->m_ExcludingLights.end())
                    object->m_ExcludingLights.push_back(light);
            object->m_bHasExcludingLights = true;
        }
    }
    m_Lights = lights;
    return true;
}

void CProjectionShadow::Update()
{
    m_pProjectorCamera->UpdateViewMatrix();
    m_pViewerCamera->UpdateViewMatrix();
    const D3DXMATRIX& p = m_pProjectorCamera->m_mView;
    float yaw = std::asin(p._23 / std::sqrt(p._23 * p._23 + p._13 * p._13));
    if (p._13 < 0)
        yaw = D3DX_PI - yaw;
    if (std::isnan(yaw))
        yaw = 0;
    float pitch = -std::asin(p._33);
    if (std::isnan(pitch))
        pitch = 0;
    const float a = D3DX_PI - yaw + m_fZAngle, b = pitch;
    D3DXMATRIX skew;
    D3DXMatrixIdentity(&skew);
    skew._11 = -1 / std::cos(a);
    skew._12 = -(std::sin(a) * std::sin(b)) / (std::cos(b) * std::cos(a));
    skew._22 = 1 / std::cos(b);
    m_fRotationAngle = float(m_RotationTimer.GetTime()) * m_fRotationSpeed;
    D3DXMATRIX rotation;
    D3DXMatrixRotationZ(&rotation, m_fRotationAngle + m_fInitialAngle);
    D3DXMATRIX scaleBias;
    D3DXMatrixIdentity(&scaleBias);
    scaleBias._11 = 0.5f / m_fProjectionWidth;
    scaleBias._22 = -0.5f / m_fProjectionHeight;
    scaleBias._41 = 0.5f;
    scaleBias._42 = 0.5f;
    D3DXMATRIX inverseView;
    D3DXMatrixInverse(&inverseView, nullptr, &m_pViewerCamera->m_mView);
    m_mTexture = inverseView * p * skew * rotation * scaleBias;
}

void CProjectionShadow::SetPlainPassStates(const Material* material)
{
    if (material) {
        D3DMATERIAL9 halved = material->m_D3DMaterial;
        for (D3DCOLORVALUE* colour : {&halved.Diffuse, &halved.Ambient}) {
            colour->r *= 0.5f;
            colour->g *= 0.5f;
            colour->b *= 0.5f;
        }
        m_pStates->m_pDevice->SetMaterial(&halved);
    }
    m_pStates->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_pStates->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    m_pStates->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pStates->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_pStates->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    SetProjectionStage(m_pStates, 0);
    m_pStates->m_pDevice->SetTexture(0, m_pProjectionTexture);
    m_pStates->SetTransform(D3DTS_TEXTURE0, &m_mTexture);
    m_pStates->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    m_pStates->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    m_pStates->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_pStates->SetRenderState(D3DRS_FOGENABLE, TRUE);
    m_pStates->SetRenderState(D3DRS_FOGCOLOR, 0xFFFFFFFF);
    m_pStates->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_pStates->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    m_pStates->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
    m_pStates->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    m_pStates->m_pDevice->SetPixelShader(nullptr);
}

void CProjectionShadow::SetLightMapPassStates(const Material& material, IDirect3DBaseTexture9* lightMap)
{
    IDirect3DDevice9* device = m_pStates->m_pDevice;
    device->SetMaterial(&material.m_D3DMaterial);
    const Map& map = material.m_Effect.m_Light;
    device->SetTexture(0, lightMap);
    m_pStates->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_pStates->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pStates->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_pStates->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    SetLightMapStage(m_pStates, 0, map);
    device->SetTexture(1, m_pProjectionTexture);
    m_pStates->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    m_pStates->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    m_pStates->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SUBTRACT);
    m_pStates->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_pStates->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    SetProjectionStage(m_pStates, 1);
    m_pStates->SetTransform(D3DTS_TEXTURE1, &m_mTexture);
    device->SetTexture(2, lightMap);
    m_pStates->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_pStates->SetTextureStageState(2, D3DTSS_COLORARG2, D3DTA_CURRENT);
    m_pStates->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_SUBTRACT);
    m_pStates->SetTextureStageState(2, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_pStates->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    SetLightMapStage(m_pStates, 2, map);
    m_pStates->SetTextureStageState(3, D3DTSS_COLOROP, D3DTOP_DISABLE);
    m_pStates->SetTextureStageState(3, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    m_pStates->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_pStates->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    m_pStates->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
    m_pStates->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
}

void CProjectionShadow::Render(Camera* viewer)
{
    if (!m_bActive)
        return;
    m_pViewerCamera = viewer;
    if (!m_pViewerCamera || !m_pProjectorCamera)
        return;
    if (!m_pStates)
        m_pStates = CDeviceStateManager::Instance();
    m_pStates->PushStates();
    for (GeomObject* object : m_ShadowedObjects) {
        for (unsigned i = 0; i < object->m_Meshes.size(); ++i) {
            Mesh& mesh = *object->m_Meshes[i];
            Material* material = mesh.m_pMaterial;
            mesh.m_pMaterial = nullptr;
            IDirect3DBaseTexture9* lightMap = LightMapTextureOf(material);
            if (lightMap) {
                SetLightMapPassStates(*material, lightMap);
                object->RenderMesh(i);
            } else {
                SetPlainPassStates(material);
                object->m_bAmbientOverride = false;
                // The lights this pass switches on go off again afterwards;
                // the others keep their state.
                std::vector<Light*> switchedOn;
                std::vector<bool> wasEnabled;
                for (Light* light : m_Lights) {
                    wasEnabled.push_back(light->m_bEnabled);
                    if (light->m_bEnabled && light->m_nIndex >= 0 && light->m_nIndex < 8 &&
                        !m_pStates->IsLightEnabled(DWORD(light->m_nIndex))) {
                        m_pStates->LightEnable(DWORD(light->m_nIndex), TRUE);
                        switchedOn.push_back(light);
                    }
                    light->m_bEnabled = false;
                }
                object->RenderMesh(i);
                for (Light* light : switchedOn)
                    m_pStates->LightEnable(DWORD(light->m_nIndex), FALSE);
                for (size_t k = 0; k < m_Lights.size(); ++k)
                    m_Lights[k]->m_bEnabled = wasEnabled[k];
                object->m_bAmbientOverride = true;
            }
            if (material)
                mesh.SetMaterial(material);
        }
    }
    m_pStates->PopStates();
}
