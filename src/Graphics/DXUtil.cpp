#include "Graphics/DXUtil.h"

#include "Graphics/BufferManager.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/PooledBuffer.h"
#include "Utils/MainStorage.h"

#include <d3dx9.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace DXUtil {

namespace {

struct ColorVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
struct PlainVertex {
    float x, y, z, rhw;
    float u, v;
};
static_assert(sizeof(ColorVertex) == 28 && sizeof(PlainVertex) == 24);

struct SavedRamp {
    D3DGAMMARAMP ramp;
    bool notSaved = true;
    SavedRamp()
    {
        for (int i = 0; i < 256; ++i)
            ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD(i * 257);
    }
};

SavedRamp& Saved()
{
    static SavedRamp s_Saved;
    return s_Saved;
}

} // namespace

void DrawTexturedRect(IDirect3DDevice9* device, const RECT& rect, IDirect3DBaseTexture9* texture, DWORD alpha,
                      DWORD sourceBlend, DWORD destinationBlend, bool alphaBlend, D3DCOLOR color)
{
    const float left = float(rect.left) - 0.5f, right = float(rect.right) - 0.5f;
    const float top = float(rect.top) - 0.5f, bottom = float(rect.bottom) - 0.5f;
    const ColorVertex vertices[6] = {{left, top, 0, 1, color, 0, 0},     {right, top, 0, 1, color, 1, 0},
                                     {right, bottom, 0, 1, color, 1, 1}, {left, top, 0, 1, color, 0, 0},
                                     {right, bottom, 0, 1, color, 1, 1}, {left, bottom, 0, 1, color, 0, 1}};
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    states->PushStates();
    states->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    states->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    states->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    states->SetRenderState(D3DRS_ZENABLE, FALSE);
    states->SetRenderState(D3DRS_DEPTHBIAS, 0);
    states->SetRenderState(D3DRS_FOGENABLE, FALSE);
    states->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    states->SetRenderState(D3DRS_ALPHABLENDENABLE, alphaBlend ? TRUE : FALSE);
    states->SetRenderState(D3DRS_SRCBLEND, sourceBlend);
    states->SetRenderState(D3DRS_DESTBLEND, destinationBlend);
    states->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    if (sourceBlend == D3DBLEND_DESTCOLOR && destinationBlend == D3DBLEND_SRCCOLOR) {
        // Doubles the product of source and screen: mid-grey leaves the screen as it is.
        states->SetRenderState(D3DRS_TEXTUREFACTOR, (alpha << 24) | 0x7F7F7F);
        states->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        states->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        states->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        states->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        states->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
        states->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        states->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        states->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
        states->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        states->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDCURRENTALPHA);
        states->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
        states->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    } else {
        states->SetRenderState(D3DRS_TEXTUREFACTOR, alpha << 24);
        states->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        states->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        states->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        states->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
        states->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        states->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        states->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        states->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    device->SetTexture(0, texture);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices, sizeof(ColorVertex));
    states->PopStates();
}

void DrawTexturedRectAlpha(IDirect3DDevice9* device, const RECT& rect, IDirect3DBaseTexture9* texture, DWORD alpha,
                           bool alphaBlend)
{
    DrawTexturedRect(device, rect, texture, alpha, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, alphaBlend, 0xFFFFFFFF);
}

void SetBlendedQuadStates(CDeviceStateManager* states, DWORD argument)
{
    states->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    states->SetTextureStageState(0, D3DTSS_COLORARG1, argument);
    states->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    states->SetTextureStageState(0, D3DTSS_ALPHAARG1, argument);
    for (DWORD stage = 1; stage <= 2; ++stage) {
        states->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        states->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    states->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    states->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    states->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    states->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    states->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    states->SetRenderState(D3DRS_ZENABLE, FALSE);
    states->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    states->SetRenderState(D3DRS_FOGENABLE, FALSE);
}

void DrwaRect(IDirect3DDevice9* device, UINT width, UINT height, IDirect3DBaseTexture9* texture)
{
    if (!device)
        return;
    constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;
    static std::shared_ptr<CManagedVertexBuffer> s_pVertices;
    static std::shared_ptr<CManagedIndexBuffer> s_pIndices;
    if (!IsInCurrentPool<CVertexBufferManager>(s_pVertices))
        s_pVertices = CVertexBufferManager::Instance()->CreateBuffer(4 * sizeof(PlainVertex), kFvf,
                                                                     D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                                     D3DPOOL_DEFAULT, false, "DXUtil::DrwaRect");
    if (s_pVertices) {
        const float w = float(width) - 0.5f, h = float(height) - 0.5f;
        const PlainVertex vertices[4] = {
            {-0.5f, -0.5f, 0, 1, 0, 0}, {w, -0.5f, 0, 1, 1, 0}, {-0.5f, h, 0, 1, 0, 1}, {w, h, 0, 1, 1, 1}};
        std::memcpy(s_pVertices->Lock(true), vertices, sizeof(vertices));
    }
    if (!IsInCurrentPool<CIndexBufferManager>(s_pIndices)) {
        s_pIndices = CIndexBufferManager::Instance()->CreateBuffer(6 * sizeof(WORD), D3DFMT_INDEX16, D3DUSAGE_WRITEONLY,
                                                                   D3DPOOL_DEFAULT, false, "DXUtil::DrwaRect");
        const WORD indices[6] = {0, 1, 2, 1, 3, 2};
        std::memcpy(s_pIndices->Lock(true), indices, sizeof(indices));
    }
    s_pVertices->Update();
    s_pIndices->Update();
    device->SetStreamSource(0, s_pVertices->GetBuffer(), s_pVertices->GetOffset(), sizeof(PlainVertex));
    device->SetIndices(s_pIndices->GetBuffer());
    device->SetFVF(kFvf);
    device->SetVertexShader(nullptr);
    device->SetTexture(0, texture);
    device->SetTexture(1, nullptr);
    device->SetTexture(2, nullptr);
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    SetBlendedQuadStates(states, D3DTA_TEXTURE);
    states->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    states->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    states->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, s_pIndices->GetOffset() / sizeof(WORD), 2);
}

WORD GammaScale(WORD entry, float parameter) { return WORD(int(float(entry) * parameter)); }

WORD GammaPower(WORD entry, float parameter)
{
    return WORD(int(65535.0f * std::pow(float(entry) / 65535.0f, 1.0f / parameter)));
}

void SetGammaRamp(IDirect3DDevice9* device, GammaEntryFunction function, float parameter)
{
    SavedRamp& saved = Saved();
    if (saved.notSaved) {
        // Kept exactly as read, so that a parameter of 1 gives the desktop its own ramp back.
        device->GetGammaRamp(0, &saved.ramp);
        saved.notSaved = false;
    }
    D3DGAMMARAMP ramp = saved.ramp;
    WORD* channels[3] = {ramp.red, ramp.green, ramp.blue};
    const WORD* sources[3] = {saved.ramp.red, saved.ramp.green, saved.ramp.blue};
    for (int c = 0; c < 3; ++c)
        for (int i = 2; i < 256; ++i)
            channels[c][i] = function(sources[c][i], parameter);
    device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
}

const D3DGAMMARAMP& GetSavedGammaRamp() { return Saved().ramp; }

IDirect3DTexture9* LoadTextureFromStorage(const std::string& fileName)
{
    Storage::CMainStorage* storage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* file = storage->Open(fileName);
    if (!file)
        return nullptr;
    std::vector<BYTE> data(file->GetSize());
    // Read answers 1 when it copied every byte asked for, not a byte count.
    const bool read = !data.empty() && file->Read(data.data(), uint32_t(data.size())) == 1;
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    IDirect3DTexture9* texture = nullptr;
    if (read &&
        SUCCEEDED(D3DXCreateTextureFromFileInMemory(states->m_pDevice, data.data(), UINT(data.size()), &texture))) {
        const UINT bytes = GetTextureMemorySize(texture);
        states->m_uTotalMemory += bytes;
        states->m_uLoadedTextureMemory += bytes;
    } else {
        texture = nullptr;
    }
    storage->Close(file);
    return texture;
}

D3DXVECTOR3 ProjectToScreen(const D3DXVECTOR3& point)
{
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    D3DVIEWPORT9 viewport = {};
    states->m_pDevice->GetViewport(&viewport);
    const D3DXMATRIX view(*states->GetTransform(D3DTS_VIEW));
    const D3DXMATRIX projection(*states->GetTransform(D3DTS_PROJECTION));
    const D3DXMATRIX m = view * projection;
    D3DXVECTOR4 p;
    D3DXVec3Transform(&p, &point, &m);
    return D3DXVECTOR3((p.x / p.w + 1.0f) * 0.5f * float(viewport.Width),
                       (0.5f - p.y / p.w * 0.5f) * float(viewport.Height), p.z);
}

} // namespace DXUtil
