#include "Graphics/DeviceStateManager.h"

#include "Graphics/DeviceObject.h"
#include "Utils/Log.h"

#include <dxerr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <thread>

namespace {

constexpr float Epsilon = 1.1920929e-7f;

DWORD FloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

struct RenderStateDefault {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

// The values a freshly created or reset device holds (the point-size maximum
// kept at 0, as the renderer has always cached it).
const RenderStateDefault RenderStateDefaults[] = {
    {D3DRS_ZENABLE, 1},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, 1},
    {D3DRS_ALPHATESTENABLE, 0},
    {D3DRS_LASTPIXEL, 1},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_DITHERENABLE, 0},
    {D3DRS_ALPHABLENDENABLE, 0},
    {D3DRS_FOGENABLE, 0},
    {D3DRS_SPECULARENABLE, 0},
    {D3DRS_FOGCOLOR, 0},
    {D3DRS_FOGTABLEMODE, 0},
    {D3DRS_FOGSTART, FloatBits(1.0f)},
    {D3DRS_FOGEND, FloatBits(1.0f)},
    {D3DRS_FOGDENSITY, FloatBits(1.0f)},
    {D3DRS_DEPTHBIAS, 0},
    {D3DRS_RANGEFOGENABLE, 0},
    {D3DRS_STENCILENABLE, 0},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILREF, 0},
    {D3DRS_STENCILMASK, 0xFFFFFFFF},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
    {D3DRS_WRAP0, 0},
    {D3DRS_WRAP1, 0},
    {D3DRS_WRAP2, 0},
    {D3DRS_WRAP3, 0},
    {D3DRS_WRAP4, 0},
    {D3DRS_WRAP5, 0},
    {D3DRS_WRAP6, 0},
    {D3DRS_WRAP7, 0},
    {D3DRS_CLIPPING, 1},
    {D3DRS_LIGHTING, 1},
    {D3DRS_AMBIENT, 0},
    {D3DRS_FOGVERTEXMODE, 0},
    {D3DRS_COLORVERTEX, 1},
    {D3DRS_LOCALVIEWER, 1},
    {D3DRS_NORMALIZENORMALS, 0},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_VERTEXBLEND, 0},
    {D3DRS_CLIPPLANEENABLE, 0},
    {D3DRS_POINTSIZE, FloatBits(1.0f)},
    {D3DRS_POINTSIZE_MIN, FloatBits(1.0f)},
    {D3DRS_POINTSPRITEENABLE, 0},
    {D3DRS_POINTSCALEENABLE, 0},
    {D3DRS_POINTSCALE_A, FloatBits(1.0f)},
    {D3DRS_POINTSCALE_B, FloatBits(1.0f)},
    {D3DRS_POINTSCALE_C, FloatBits(1.0f)},
    {D3DRS_MULTISAMPLEANTIALIAS, 1},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF},
    {D3DRS_PATCHEDGESTYLE, 0},
    {D3DRS_DEBUGMONITORTOKEN, 0xBAADCAFE},
    {D3DRS_POINTSIZE_MAX, 0},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, 0},
    {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_TWEENFACTOR, 0},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
};

} // namespace

CDeviceStateManager* CDeviceStateManager::Instance()
{
    static CDeviceStateManager* instance = new CDeviceStateManager();
    return instance;
}

void CDeviceStateManager::SetDevice(IDirect3DDevice9* device)
{
    m_pDevice = device;
    LoadDefaults();
    if (device)
        SetSceneDeviceState(this);
    else if (GetSceneDeviceState() == this)
        SetSceneDeviceState(nullptr);
}

void CDeviceStateManager::LoadDefaults()
{
    // A new or reset device starts with every light off.
    for (LightSlot& slot : m_Lights)
        slot = {};
    m_uEnabledLights = 0;
    for (const RenderStateDefault& entry : RenderStateDefaults)
        m_RenderStates.Load(entry.state, entry.value);
    for (DWORD stage = 0; stage < StageCount; ++stage) {
        auto load = [&](D3DTEXTURESTAGESTATETYPE type, DWORD value) {
            m_TextureStageStates.Load(stage * TextureStageStateCount + type, value);
        };
        load(D3DTSS_COLOROP, stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE);
        load(D3DTSS_ALPHAOP, stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE);
        load(D3DTSS_COLORARG1, D3DTA_TEXTURE);
        load(D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        for (D3DTEXTURESTAGESTATETYPE type :
             {D3DTSS_COLORARG2, D3DTSS_ALPHAARG2, D3DTSS_COLORARG0, D3DTSS_ALPHAARG0, D3DTSS_RESULTARG})
            load(type, D3DTA_CURRENT);
        for (D3DTEXTURESTAGESTATETYPE type :
             {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01, D3DTSS_BUMPENVMAT10, D3DTSS_BUMPENVMAT11, D3DTSS_BUMPENVLSCALE,
              D3DTSS_BUMPENVLOFFSET, D3DTSS_TEXTURETRANSFORMFLAGS})
            load(type, 0);
        load(D3DTSS_TEXCOORDINDEX, stage);

        auto sampler = [&](D3DSAMPLERSTATETYPE type, DWORD value) {
            m_SamplerStates.Load(stage * SamplerStateCount + type, value);
        };
        sampler(D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        sampler(D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        sampler(D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);
        sampler(D3DSAMP_BORDERCOLOR, 0);
        sampler(D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        sampler(D3DSAMP_MINFILTER, D3DTEXF_POINT);
        sampler(D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        sampler(D3DSAMP_MIPMAPLODBIAS, 0);
        sampler(D3DSAMP_MAXMIPLEVEL, 0);
        sampler(D3DSAMP_MAXANISOTROPY, FloatBits(1.0f));
        sampler(D3DSAMP_SRGBTEXTURE, 0);
        sampler(D3DSAMP_ELEMENTINDEX, 0);
        sampler(D3DSAMP_DMAPOFFSET, 0);
    }
}

// States outside the caches would index past them; they are refused with a log line instead.
void CDeviceStateManager::RefuseRenderState(D3DRENDERSTATETYPE state)
{
    LogPrintf(&MainLog, "Error: render state %u is out of range\n", unsigned(state));
}

void CDeviceStateManager::RefuseStageState(const char* kind, const char* unit, DWORD type, DWORD stage)
{
    LogPrintf(&MainLog, "Error: %s %u of %s %u is out of range\n", kind, unsigned(type), unit, unsigned(stage));
}

DWORD CDeviceStateManager::GetRenderState(D3DRENDERSTATETYPE state) const
{
    return DWORD(state) < RenderStateCount ? m_RenderStates.Get(state) : 0;
}

DWORD CDeviceStateManager::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const
{
    if (stage >= StageCount || DWORD(type) >= TextureStageStateCount)
        return 0;
    return m_TextureStageStates.Get(stage * TextureStageStateCount + type);
}

DWORD CDeviceStateManager::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const
{
    if (sampler >= StageCount || DWORD(type) >= SamplerStateCount)
        return 0;
    return m_SamplerStates.Get(sampler * SamplerStateCount + type);
}

// Pushes beyond the tenth level and pops without a push would leave the level
// arrays; they are logged and ignored. An ignored push is matched by the next
// pop, which is then ignored too, so the outer levels stay paired.
void CDeviceStateManager::PushStates()
{
    if (m_RenderStates.Level() >= CStateCache<1>::MaxLevel) {
        ++m_iIgnoredPushes;
        LogPrintf(&MainLog, "Error: more than %i nested state levels; PushStates ignored\n", CStateCache<1>::MaxLevel);
        return;
    }
    m_RenderStates.Push();
    m_TextureStageStates.Push();
    m_SamplerStates.Push();
}

void CDeviceStateManager::PopStates()
{
    if (m_iIgnoredPushes > 0) {
        --m_iIgnoredPushes;
        return;
    }
    if (m_RenderStates.Level() == 0) {
        LogPrintf(&MainLog, "Error: PopStates without PushStates ignored\n");
        return;
    }
    IDirect3DDevice9* device = m_pDevice;
    m_RenderStates.Pop(
        [device](uint32_t index, uint32_t value) { device->SetRenderState(D3DRENDERSTATETYPE(index), value); });
    m_TextureStageStates.Pop([device](uint32_t index, uint32_t value) {
        device->SetTextureStageState(index / TextureStageStateCount,
                                     D3DTEXTURESTAGESTATETYPE(index % TextureStageStateCount), value);
    });
    m_SamplerStates.Pop([device](uint32_t index, uint32_t value) {
        device->SetSamplerState(index / SamplerStateCount, D3DSAMPLERSTATETYPE(index % SamplerStateCount), value);
    });
}

uint32_t CDeviceStateManager::TransformSlot(D3DTRANSFORMSTATETYPE type)
{
    switch (DWORD(type)) {
    case D3DTS_VIEW:
        return 1;
    case D3DTS_WORLD:
        return 2;
    case D3DTS_PROJECTION:
        return 3;
    case D3DTS_WORLD1:
        return 4;
    case D3DTS_WORLD2:
        return 5;
    case D3DTS_WORLD3:
        return 6;
    default:
        if (DWORD(type) >= D3DTS_TEXTURE0 && DWORD(type) <= D3DTS_TEXTURE7)
            return 7 + (DWORD(type) - D3DTS_TEXTURE0);
        return 0;
    }
}

D3DMATRIX* CDeviceStateManager::GetTransform(D3DTRANSFORMSTATETYPE type) { return &m_Transforms[TransformSlot(type)]; }

void CDeviceStateManager::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix)
{
    D3DMATRIX& cached = m_Transforms[TransformSlot(type)];
    cached = *matrix;
    if (type == D3DTS_PROJECTION && m_fNearPlaneOffset > Epsilon && std::fabs(cached._33) > Epsilon) {
        float farPlane = cached._43 / (1.0f - cached._33);
        float fieldOfView = 2.0f * std::atan(1.0f / cached._22);
        float aspect = cached._22 / cached._11;
        float nearPlane = (1.0f - 1.0f / cached._33) * farPlane * (1.0f + m_fNearPlaneOffset);
        D3DXMATRIX pushed;
        D3DXMatrixPerspectiveFovLH(&pushed, fieldOfView, aspect, nearPlane, farPlane);
        m_pDevice->SetTransform(type, &pushed);
    } else {
        m_pDevice->SetTransform(type, &cached);
    }
    if (type == D3DTS_VIEW || type == D3DTS_PROJECTION)
        m_bClipPlaneChanged = true;
}

void CDeviceStateManager::SetNearPlaneOffset(float offset)
{
    if (std::fabs(offset - m_fNearPlaneOffset) <= Epsilon)
        return;
    m_fNearPlaneOffset = offset;
    SetTransform(D3DTS_PROJECTION, GetTransform(D3DTS_PROJECTION));
}

bool CDeviceStateManager::TransformClipPlane()
{
    if (!m_bClipPlaneChanged)
        return false;
    D3DXMATRIX viewProjection;
    D3DXMatrixMultiply(&viewProjection, reinterpret_cast<const D3DXMATRIX*>(GetTransform(D3DTS_VIEW)),
                       reinterpret_cast<const D3DXMATRIX*>(GetTransform(D3DTS_PROJECTION)));
    D3DXMATRIX inverse;
    if (D3DXMatrixInverse(&inverse, nullptr, &viewProjection)) {
        D3DXMATRIX inverseTranspose;
        D3DXMatrixTranspose(&inverseTranspose, &inverse);
        D3DXPlaneTransform(&m_ClipPlane, &m_WorldClipPlane, &inverseTranspose);
    } else {
        // A projection onto the far plane has no inverse, so the plane cannot be carried into
        // clip space; keep everything in front of the camera rather than cut at random.
        m_ClipPlane = D3DXPLANE(0.0f, 0.0f, 0.0f, 1.0f);
    }
    m_bClipPlaneChanged = false;
    return true;
}

bool CDeviceStateManager::ApplyClipPlane()
{
    if (!(m_RenderStates.Get(D3DRS_CLIPPLANEENABLE) & 1))
        return false;
    IDirect3DVertexShader9* shader = nullptr;
    m_pDevice->GetVertexShader(&shader);
    if (shader) {
        shader->Release();
        bool wasWorldPlane = m_bWorldPlaneOnDevice;
        TransformClipPlane();
        m_pDevice->SetClipPlane(0, &m_ClipPlane.a);
        m_bWorldPlaneOnDevice = false;
        return wasWorldPlane;
    }
    m_pDevice->SetClipPlane(0, &m_WorldClipPlane.a);
    m_bWorldPlaneOnDevice = true;
    return false;
}

void CDeviceStateManager::SetCurrentLightList(const LightList* list) { m_pCurrentLightList = list; }

bool CDeviceStateManager::IsLightEnabled(DWORD index) const
{
    return index < std::size(m_Lights) && m_Lights[index].enabled;
}

// A light list keeps this state after the device went; its calls are refused then.
HRESULT CDeviceStateManager::SetLight(DWORD index, const D3DLIGHT9& light)
{
    if (index >= std::size(m_Lights) || !m_pDevice)
        return D3DERR_INVALIDCALL;
    const HRESULT result = m_pDevice->SetLight(index, &light);
    if (SUCCEEDED(result))
        m_Lights[index].light = light;
    return result;
}

HRESULT CDeviceStateManager::LightEnable(DWORD index, BOOL enable)
{
    if (index >= std::size(m_Lights) || !m_pDevice)
        return D3DERR_INVALIDCALL;
    const HRESULT result = m_pDevice->LightEnable(index, enable);
    if (FAILED(result))
        return result;
    const BOOL on = enable ? TRUE : FALSE;
    if (on != m_Lights[index].enabled)
        m_uEnabledLights += on ? 1 : uint32_t(-1);
    m_Lights[index].enabled = on;
    return result;
}

void CDeviceStateManager::SetViewTransform(const D3DMATRIX& view) { SetTransform(D3DTS_VIEW, &view); }

void CDeviceStateManager::SetProjectionTransform(const D3DMATRIX& projection)
{
    SetTransform(D3DTS_PROJECTION, &projection);
}

bool CDeviceStateManager::ResetDevice(D3DPRESENT_PARAMETERS* presentParameters)
{
    for (CDeviceObject* object : std::vector<CDeviceObject*>(m_DeviceObjects))
        object->ReleaseDeviceResources();
    // Nothing that was released stays bound through the reset.
    for (UINT stream = 0; stream < DeviceStreamCount; ++stream)
        m_pDevice->SetStreamSource(stream, nullptr, 0, 0);
    m_pDevice->SetIndices(nullptr);
    for (DWORD stage = 0; stage < DeviceSamplerCount; ++stage)
        m_pDevice->SetTexture(stage, nullptr);
    HRESULT result = m_pDevice->Reset(presentParameters);
    if (FAILED(result)) {
        LogPrintf(&MainLog, "FAILED to reset device: %s\n", DXGetErrorString(result));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return false;
    }
    SetDevice(m_pDevice);
    return true;
}

void CDeviceStateManager::RegisterDeviceObject(CDeviceObject* object) { m_DeviceObjects.push_back(object); }

void CDeviceStateManager::UnregisterDeviceObject(CDeviceObject* object)
{
    m_DeviceObjects.erase(std::remove(m_DeviceObjects.begin(), m_DeviceObjects.end(), object), m_DeviceObjects.end());
}
