#include "ShallowWater.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/ManagedTexture.h"
#include "Graphics/Material.h"
#include "Graphics/RandomBlur.h"
#include "Graphics/TextureMixer.h"
#include "Scene/GeomObject.h"
#include "Utils/Log.h"
#include "Utils/TuningControl/TuningControl.h"

#include <algorithm>

namespace {
Material* FirstMaterial(GeomObject* object)
{
    return object && !object->m_Meshes.empty() ? object->m_Meshes[0]->m_pMaterial : nullptr;
}

// The diffuse map of the material, or its diffuse-alpha map when the
// diffuse map has no frame.
DiffuseMap* DiffuseMapOf(Material* material)
{
    if (!material)
        return nullptr;
    if (material->m_Effect.m_Diffuse.HasFrames())
        return &material->m_Effect.m_Diffuse;
    return &material->m_Effect.m_DiffuseAlpha;
}

IDirect3DTexture9* AsTexture(IDirect3DBaseTexture9* texture)
{
    return texture && texture->GetType() == D3DRTYPE_TEXTURE ? static_cast<IDirect3DTexture9*>(texture) : nullptr;
}
} // namespace

IDirect3DTexture9* ShallowWater::TargetTexture(CRenderToTexture& target)
{
    if (!target.GetTexture())
        target.CreateTexture();
    return target.GetTexture();
}

ShallowWater::ShallowWater()
    : m_pAlive(std::make_shared<ShallowWater*>(this))
{
}

ShallowWater::~ShallowWater() { m_pAlive.reset(); }

void ShallowWater::ComputePlanes()
{
    if (!m_pWaterObject)
        return;
    const D3DXVECTOR3 p = *m_pWaterObject->GetPosition();
    const D3DXVECTOR3 up(0, 0, 1), down(0, 0, -1);
    const D3DXVECTOR3 below(p.x, p.y, p.z - m_fClipPlaneShift), above(p.x, p.y, p.z + m_fClipPlaneShift);
    D3DXPlaneFromPointNormal(&m_WaterPlane, &p, &up);
    D3DXPlaneFromPointNormal(&m_ReflectionClipPlane, &below, &up);
    D3DXPlaneFromPointNormal(&m_RefractionClipPlane, &above, &down);
}

void ShallowWater::SetClipPlaneShift(float shift)
{
    m_fClipPlaneShift = shift;
    ComputePlanes();
}

void ShallowWater::SetUseTextureSpaceOptimization(bool use)
{
    m_bUseTextureSpaceOptimization = use;
    if (use)
        return;
    m_Pond.m_ProjectionScale = D3DXVECTOR4(1, 1, 1, 1);
    m_Pond.m_ProjectionShift = D3DXVECTOR4(0, 0, 0, 0);
    if (m_Pond.m_pEffect) {
        const D3DXVECTOR4 scale(0.5f, 0.5f, 1, 1), shift(0, 0, 0, 0);
        if (m_Pond.m_hProjectionScale)
            m_Pond.m_pEffect->SetVector(m_Pond.m_hProjectionScale, &scale);
        if (m_Pond.m_hProjectionShift)
            m_Pond.m_pEffect->SetVector(m_Pond.m_hProjectionShift, &shift);
    }
}

void ShallowWater::AddAboveWaterObject(GeomObject* object)
{
    for (unsigned i = 0; i < object->GetPartCount(); ++i)
        m_AboveWaterParts.push_back(object->GetPart(i));
    WaterObjectEntry entry;
    entry.Build(object, false, m_MaterialClones);
    if (entry.CountReplacements() > 0)
        m_AboveWaterEntries.push_back(std::move(entry));
}

void ShallowWater::RemoveAboveWaterParts(const std::vector<RenderQueueObjectPart*>& parts)
{
    auto listed = [&parts](const RenderQueueObjectPart* part) {
        return std::find(parts.begin(), parts.end(), part) != parts.end();
    };
    std::erase_if(m_AboveWaterParts, listed);
    std::erase_if(m_AboveWaterEntries, [&listed](WaterObjectEntry& entry) {
        for (unsigned i = 0; i < entry.m_pObject->GetPartCount(); ++i)
            if (listed(entry.m_pObject->GetPart(i)))
                return true;
        return false;
    });
}

void ShallowWater::AddUnderWaterObject(GeomObject* object, bool noReplacement)
{
    WaterObjectEntry entry;
    entry.Build(object, noReplacement, m_MaterialClones);
    m_UnderWaterEntries.push_back(std::move(entry));
    m_Pond.m_DepthObjects.push_back(object);
}

void ShallowWater::ReadTextureSizes(TuningControl& tuning, const std::string& prefix)
{
    const std::string quality = m_iMode == 1 ? "Low" : "Hi";
    auto size = [&](const char* texture, const char* axis) {
        return int(*tuning.GetValuePtr(prefix + "." + texture + "." + quality + "." + axis));
    };
    if (m_bRefraction) {
        m_iRefractionWidth = size("RefractionTexture", "Width");
        m_iRefractionHeight = size("RefractionTexture", "Height");
    }
    m_iReflectionWidth = size("ReflectionTexture", "Width");
    m_iReflectionHeight = size("ReflectionTexture", "Height");
    if (m_bRefraction) {
        m_iDepthWidth = size("DepthTexture", "Width");
        m_iDepthHeight = size("DepthTexture", "Height");
    }
    m_iSpecularWidth = size("SpecularTexture", "Width");
    m_iSpecularHeight = size("SpecularTexture", "Height");
}

void ShallowWater::ReleaseRenderTargets()
{
    m_pReflectionBlur.reset();
    m_pSpecularBlur.reset();
    m_Reflection.ReleaseDevice();
    m_Refraction.ReleaseDevice();
    m_Specular.ReleaseDevice();
    m_Pond.ReleaseDeviceResources();
    m_Pond.ReleaseDepthTarget();
}

HRESULT ShallowWater::CreateRenderTargets()
{
    m_Pond.m_uDepthWidth = UINT(m_iDepthWidth);
    m_Pond.m_uDepthHeight = UINT(m_iDepthHeight);
    HRESULT result = S_OK;
    if (m_bRefraction) {
        result = m_Refraction.Create(m_pDevice, true, UINT(m_iRefractionWidth), UINT(m_iRefractionHeight),
                                     D3DFMT_UNKNOWN, nullptr);
        if (FAILED(result))
            return result;
    }
    result = m_Reflection.Create(m_pDevice, true, UINT(m_iReflectionWidth), UINT(m_iReflectionHeight), D3DFMT_UNKNOWN,
                                 nullptr);
    if (FAILED(result)) {
        m_Refraction.Release();
        return result;
    }
    if (m_pSpecularLights) {
        if (!m_Reflection.m_pDepthSurface)
            m_Reflection.CreateDepthBuffer(m_Reflection.m_uWidth, m_Reflection.m_uHeight, D3DFMT_D24S8,
                                           &m_Reflection.m_pDepthSurface);
        result = m_Specular.Create(m_pDevice, true, UINT(m_iSpecularWidth), UINT(m_iSpecularHeight), D3DFMT_UNKNOWN,
                                   m_Reflection.m_pDepthSurface);
        if (FAILED(result)) {
            m_Reflection.Release();
            return result;
        }
    }
    if (m_bRefraction) {
        result = m_Pond.CreateDepthTarget();
        if (FAILED(result)) {
            m_Refraction.Release();
            m_Reflection.Release();
            m_Specular.Release();
            return result;
        }
    }
    return S_OK;
}

void ShallowWater::SetupReflectionBlur(TuningControl& tuning, const std::string& prefix)
{
    const std::string r = prefix + ".ReflectionTexture.";
    const std::string l = m_iMode == 2 ? "." : ".Low.";
    const bool advanced = *tuning.GetValuePtr(r + "Smooth.UseAdvancedSettings") > 0.5f;
    const float amount = *tuning.GetValuePtr(r + "Smooth" + l + (advanced ? "IterNum" : "TotalBlur"));
    if (!(amount > 0))
        return;
    const int side = int(*tuning.GetValuePtrWithDefault(r + "Smooth" + l + "Size", 512));
    m_pReflectionBlur =
        std::make_unique<CRandomBlur>(m_pDevice, TargetTexture(m_Reflection), UINT(side), UINT(side), true);
    std::weak_ptr<ShallowWater*> alive = m_pAlive;
    tuning.GetValuePtrWithDefault(r + "Smooth.ModulateFactor", 1);
    tuning.Register(r + "Smooth.ModulateFactor", [this, alive](float factor) {
        if (alive.lock() && m_pReflectionBlur)
            m_pReflectionBlur->m_fModulateFactor = factor;
    });
    if (advanced) {
        tuning.Register3(r + "Smooth" + l + "IterNum", r + "Smooth" + l + "StepNum", r + "Smooth" + l + "Disp",
                         [this, alive](float iterations, float steps, float displacement) {
                             if (alive.lock() && m_pReflectionBlur)
                                 m_pReflectionBlur->SetParameters(int(iterations), int(steps), displacement);
                         });
    } else {
        tuning.Register(r + "Smooth" + l + "TotalBlur", [this, alive](float total) {
            if (alive.lock() && m_pReflectionBlur)
                m_pReflectionBlur->SetLevel(int(total));
        });
    }
}

int ShallowWater::Setup(TuningControl& tuning, const std::string& prefix)
{
    m_pDevice = CDeviceStateManager::Instance()->m_pDevice;
    std::weak_ptr<ShallowWater*> alive = m_pAlive;
    if (m_iMode != 0) {
        if (m_pWaterObject) {
            m_Pond.m_Surface.Create(m_pWaterObject);
            m_Pond.m_vWaterPosition = *m_pWaterObject->GetPosition();
            m_Pond.UpdateClipPlane();
        }
        ReadTextureSizes(tuning, prefix);
        for (int k = 0; k < 3; ++k)
            if (m_pBumpTextures[k])
                m_Pond.SetTexture(&m_Pond.m_pBumpTextures[k], m_Pond.m_hTextureBump[k], m_pBumpTextures[k]);
        HRESULT created = CreateRenderTargets();
        if (FAILED(created) && m_iMode == 2)
            created = CreateRenderTargets();
        if (FAILED(created))
            m_iMode = 0;
    }
    if (m_iMode != 0) {
        if (m_Reflection.m_bCreated) {
            SetupReflectionBlur(tuning, prefix);
            const std::string c = prefix + ".ReflectionTexture.BackgroundColor.";
            tuning.Register3(c + "r", c + "g", c + "b", [this, alive](float r, float g, float b) {
                if (alive.lock())
                    m_Reflection.SetClearColor(D3DXCOLOR(r, g, b, 1.0f));
            });
        }
        if (m_pSimpleWaterObject && m_pSimpleWaterObject != m_pWaterObject)
            m_pSimpleWaterObject->SetVisible(false, true);
        if (SUCCEEDED(m_pDevice->BeginScene())) {
            m_pCurrentReflectionTexture = m_pReflectionBlur ? m_pReflectionBlur->Blur() : TargetTexture(m_Reflection);
            m_pDevice->EndScene();
        }

        m_Pond.SetTexture(&m_Pond.m_pSpecularTexture, m_Pond.m_hTextureSpecular, nullptr);
        IDirect3DBaseTexture9* diffuse = nullptr;
        if (m_pWaterObject) {
            DiffuseMap* map = DiffuseMapOf(FirstMaterial(m_pWaterObject));
            if (map && map->HasFrames())
                diffuse = map->m_Frames.front();
        } else {
            LogPrintf(&MainLog, "Failed to setup diffuse texture to water: Can't find water object!\n");
        }
        m_Pond.SetTexture(&m_Pond.m_pDiffuseTexture, m_Pond.m_hTextureDiffuse, diffuse);
        if (m_bRefraction)
            m_Pond.SetTexture(&m_Pond.m_pRefractionTexture, m_Pond.m_hTextureRefraction, TargetTexture(m_Refraction));
        m_Pond.SetTexture(&m_Pond.m_pEnvironmentTexture, m_Pond.m_hTextureEnvironment, m_pEnvironmentTexture);
        m_Pond.SetTexture(&m_Pond.m_pReflectionTexture, m_Pond.m_hTextureReflection, m_pCurrentReflectionTexture);

        tuning.Register(prefix + ".ClipPlaneShift", [this, alive](float shift) {
            if (alive.lock())
                SetClipPlaneShift(shift);
        });
        tuning.GetValuePtrWithDefault(prefix + ".UseTextureSpaceOptimization", 0);
        tuning.Register(prefix + ".UseTextureSpaceOptimization", [this, alive](float use) {
            if (alive.lock())
                SetUseTextureSpaceOptimization(use != 0);
        });
        const float simpleDiffuse = *tuning.GetValuePtrWithDefault(prefix + ".UseSimpleDiffuseWater", 0);
        m_Pond.m_bDepthTexture = m_bRefraction;
        m_Pond.m_bRefraction = m_bRefraction;
        m_Pond.m_bSimpleDiffuse = simpleDiffuse > 0.5f;
        m_Pond.m_iLowQuality = m_iMode == 1;
        m_Pond.Setup(prefix, &tuning, true);
        return 0;
    }
    if (m_pWaterObject && m_pWaterObject != m_pSimpleWaterObject)
        m_pWaterObject->SetVisible(false, true);
    SetupSimpleWater(tuning, prefix);
    return 0;
}

void ShallowWater::UseMixedTexture(IDirect3DTexture9* texture)
{
    m_pSimpleWaterMap->m_Frames.clear();
    m_pSimpleWaterMap->m_bDirty = true;
    m_pSimpleWaterMap->m_Frames.push_back(texture);
}

void ShallowWater::SetupSimpleWater(TuningControl& tuning, const std::string& prefix)
{
    if (!m_pSimpleWaterObject) {
        LogPrintf(&MainLog, "Failed to setup diffuse texture to water: Can't find water object!\n");
        return;
    }
    m_pSimpleWaterMap = DiffuseMapOf(FirstMaterial(m_pSimpleWaterObject));
    IDirect3DTexture9* source =
        m_pSimpleWaterMap && m_pSimpleWaterMap->HasFrames() ? AsTexture(m_pSimpleWaterMap->m_Frames.front()) : nullptr;
    if (!source)
        return;
    D3DSURFACE_DESC description{};
    source->GetLevelDesc(0, &description);
    m_pMixedTexture = std::make_unique<CManagedTexture>(description.Width, description.Height, D3DFMT_X8R8G8B8);
    IDirect3DTexture9* mixed = m_pMixedTexture->GetTexture();
    if (!mixed) {
        m_pMixedTexture.reset();
        return;
    }
    m_pTextureMixer = std::make_unique<TextureMixer>(source, source, mixed);
    const std::string m = prefix + ".TextureMixer.";
    std::weak_ptr<ShallowWater*> alive = m_pAlive;
    tuning.GetValuePtrWithDefault(m + "MixMode", 0);
    tuning.Register(m + "MixMode", [this, alive](float mode) {
        if (alive.lock() && m_pTextureMixer)
            m_pTextureMixer->SetMode(int(unsigned(mode)));
    });
    tuning.GetValuePtrWithDefault(m + "MoveSpeed1.X", 0.003f);
    tuning.GetValuePtrWithDefault(m + "MoveSpeed1.Y", -0.04f);
    tuning.Register2(m + "MoveSpeed1.X", m + "MoveSpeed1.Y", [this, alive](float x, float y) {
        if (alive.lock() && m_pTextureMixer)
            m_pTextureMixer->SetMoveSpeed1(D3DXVECTOR2(x, y));
    });
    tuning.GetValuePtrWithDefault(m + "MoveSpeed2.X", -0.02f);
    tuning.GetValuePtrWithDefault(m + "MoveSpeed2.Y", -0.03f);
    tuning.Register2(m + "MoveSpeed2.X", m + "MoveSpeed2.Y", [this, alive](float x, float y) {
        if (alive.lock() && m_pTextureMixer)
            m_pTextureMixer->SetMoveSpeed2(D3DXVECTOR2(x, y));
    });
    UseMixedTexture(mixed);
    tuning.GetValuePtrWithDefault(m + "Alpha", 1);
    tuning.Register(m + "Alpha", [this, alive](float alpha) {
        if (alive.lock() && m_pSimpleWaterMap)
            m_pSimpleWaterMap->SetAlphaFactor(BYTE(int(alpha * 255.0f) & 0xFF));
    });
}
