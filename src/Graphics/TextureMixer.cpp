#include "Graphics/TextureMixer.h"

#include "Graphics/DeviceStateManager.h"
#include "Utils/Log.h"

#include <dxerr.h>

namespace {

CDeviceStateManager* State() { return CDeviceStateManager::Instance(); }

void Colour(DWORD stage, D3DTEXTUREOP op, DWORD arg1, DWORD arg2 = ~0u)
{
    State()->SetTextureStageState(stage, D3DTSS_COLOROP, op);
    State()->SetTextureStageState(stage, D3DTSS_COLORARG1, arg1);
    if (arg2 != ~0u)
        State()->SetTextureStageState(stage, D3DTSS_COLORARG2, arg2);
}

void Alpha(DWORD stage, D3DTEXTUREOP op, DWORD arg1 = ~0u, DWORD arg2 = ~0u)
{
    State()->SetTextureStageState(stage, D3DTSS_ALPHAOP, op);
    if (arg1 != ~0u)
        State()->SetTextureStageState(stage, D3DTSS_ALPHAARG1, arg1);
    if (arg2 != ~0u)
        State()->SetTextureStageState(stage, D3DTSS_ALPHAARG2, arg2);
}

void Off(DWORD stage)
{
    State()->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    State()->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

void TexCoord(DWORD stage, DWORD index) { State()->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, index); }

void NoTransform(DWORD stage) { State()->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE); }

void Bind(DWORD stage, IDirect3DTexture9* texture) { State()->m_pDevice->SetTexture(stage, texture); }

bool LogFailure(HRESULT hr, int line)
{
    if (SUCCEEDED(hr))
        return false;
    LogPrintf(&MainLog, "Error in %s, line %u\n", __FILE__, static_cast<unsigned>(line));
    return true;
}

} // namespace

TextureMixer::TextureMixer(IDirect3DTexture9* first, IDirect3DTexture9* second, IDirect3DTexture9* target)
    : m_pFirst(first)
    , m_pSecond(second)
{
    if (target)
        SetTargetTexture(target);
}

void TextureMixer::SetTargetTexture(IDirect3DTexture9* target)
{
    m_pTarget = target;
    D3DSURFACE_DESC desc{};
    if (!target || FAILED(target->GetLevelDesc(0, &desc)))
        return;
    if (!m_Vertices.empty() && desc.Width == m_Viewport.Width && desc.Height == m_Viewport.Height)
        return;
    m_Viewport = {0, 0, desc.Width, desc.Height, 0, 1};
    BuildQuad();
}

void TextureMixer::SetMode(int mode)
{
    m_iMode = mode;
    m_bNeedsSelection = true;
}

void TextureMixer::BuildQuad()
{
    const float w = static_cast<float>(m_Viewport.Width), h = static_cast<float>(m_Viewport.Height);
    const float t1 = m_fTiling1, t2 = m_fTiling2;
    const D3DCOLOR white = 0xFFFFFFFF;
    m_Vertices = {{0, 0, 0, 1, white, 0, 0, 0, 0, 0},
                  {w, 0, 0, 1, white, 0, t1, 0, t2, 0},
                  {w, h, 0, 1, white, 0, t1, t1, t2, t2},
                  {0, h, 0, 1, white, 0, 0, t1, 0, t2}};
}

void TextureMixer::Scroll(float dt)
{
    if (m_Vertices.empty())
        return;
    float Vertex::*const coordinates[4] = {&Vertex::u0, &Vertex::v0, &Vertex::u1, &Vertex::v1};
    const float speeds[4] = {m_MoveSpeed1.x, m_MoveSpeed1.y, m_MoveSpeed2.x, m_MoveSpeed2.y};
    for (int i = 0; i < 4; ++i) {
        // u grows towards vertex 1, v towards vertex 3.
        const Vertex& far = m_Vertices[i % 2 == 0 ? 1 : 3];
        float shift = 0;
        if (far.*coordinates[i] > 5)
            shift -= 5;
        if (m_Vertices[0].*coordinates[i] < -5)
            shift += 5;
        for (Vertex& vertex : m_Vertices)
            vertex.*coordinates[i] += dt * speeds[i] + shift;
    }
}

void TextureMixer::SetUpStages(int technique)
{
    const DWORD factor = static_cast<DWORD>(m_uFactor) << 24;
    switch (technique) {
    case 1:
        // second x f + first x (1 - f), f = factor / 255; the alpha carries f.
        TexCoord(0, 0);
        Colour(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
        State()->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
        Alpha(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR);
        NoTransform(0);
        Bind(0, m_pFirst);
        Off(1);
        if (m_pSecond) {
            TexCoord(1, 1);
            Colour(1, D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_CURRENT);
            Alpha(1, D3DTOP_SELECTARG1, D3DTA_CURRENT);
            NoTransform(1);
            Bind(1, m_pSecond);
            Off(2);
        }
        break;
    case 3:
    case 4:
        TexCoord(0, 0);
        Colour(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
        Alpha(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
        Bind(0, m_pFirst);
        Off(1);
        if (m_pSecond) {
            TexCoord(1, 1);
            Colour(1, technique == 3 ? D3DTOP_BLENDCURRENTALPHA : D3DTOP_MODULATE2X, D3DTA_TEXTURE,
                   technique == 3 ? ~0u : D3DTA_CURRENT);
            Alpha(1, D3DTOP_SELECTARG1, D3DTA_CURRENT);
            NoTransform(1);
            Bind(1, m_pSecond);
            Off(2);
        }
        break;
    default: // the first pass of the two-pass techniques
        TexCoord(0, 0);
        Colour(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
        Alpha(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
        NoTransform(0);
        Bind(0, m_pFirst);
        Off(1);
        break;
    }
}

void TextureMixer::SetUpSecondPass(int technique)
{
    State()->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    if (technique == 5) {
        State()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_INVSRCALPHA);
        State()->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCALPHA);
    }
    TexCoord(0, 1);
    State()->SetRenderState(D3DRS_TEXTUREFACTOR, static_cast<DWORD>(m_uFactor) << 24);
    Colour(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    Alpha(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR);
    NoTransform(0);
    Bind(0, m_pSecond);
    Off(1);
}

bool TextureMixer::Validate(int technique)
{
    if (!m_pSecond)
        return true;
    IDirect3DDevice9* device = State()->m_pDevice;
    if (!device)
        return false;
    State()->PushStates();
    SetUpStages(technique);
    if (technique == 5) {
        DWORD passes = 0;
        HRESULT first = device->ValidateDevice(&passes);
        if (SUCCEEDED(first))
            SetUpSecondPass(5);
    }
    DWORD passes = 0;
    const HRESULT hr = device->ValidateDevice(&passes);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    State()->PopStates();
    if (SUCCEEDED(hr))
        return true;
    if (technique == 2)
        LogPrintf(&MainLog, "TextureMixer: this device doesn't support mix two textures in two stages\n");
    else
        LogPrintf(&MainLog, "TextureMixer: ValidateDevice on tech %d failed(Error: %s)\n", technique,
                  DXGetErrorString(hr));
    return false;
}

void TextureMixer::Draw(IDirect3DDevice9* device)
{
    for (DWORD sampler = 0; sampler < 2; ++sampler) {
        State()->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        State()->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
    // Technique 4 draws in one pass the stages it validated.
    const bool twoPass = m_iTechnique == 2 || m_iTechnique == 5;
    if (twoPass)
        State()->SetSamplerState(0, D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);
    auto drawQuad = [&] {
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, m_Indices.data(), D3DFMT_INDEX16, m_Vertices.data(),
                                       sizeof(Vertex));
    };
    State()->PushStates();
    SetUpStages(twoPass ? 2 : m_iTechnique);
    drawQuad();
    if (twoPass && m_pSecond) {
        SetUpSecondPass(m_iTechnique);
        drawQuad();
    }
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    State()->PopStates();
}

HRESULT TextureMixer::Mix(IDirect3DDevice9* device)
{
    if (m_Vertices.empty() || !m_pTarget)
        return E_FAIL;
    if (m_bNeedsSelection) {
        int technique;
        bool valid;
        if (m_iMode == 2)
            valid = Validate(technique = 5);
        else if (m_iMode == 1)
            valid = Validate(technique = 4);
        else if (m_bPreferTechnique3)
            valid = Validate(technique = 3);
        else if ((valid = Validate(technique = 1)) == false)
            valid = Validate(technique = 2);
        if (!valid)
            return E_FAIL;
        m_iTechnique = technique;
        m_bNeedsSelection = false;
    }
    if (m_iTechnique == 0)
        return E_FAIL;
    Scroll(static_cast<float>(m_Timer.GetElapsedTime()));

    D3DVIEWPORT9 savedViewport;
    IDirect3DSurface9 *savedTarget = nullptr, *savedDepth = nullptr, *surface = nullptr;
    device->GetViewport(&savedViewport);
    if (LogFailure(device->GetRenderTarget(0, &savedTarget), 769))
        return E_FAIL;
    auto release = [&] {
        for (IDirect3DSurface9* s : {savedTarget, savedDepth, surface})
            if (s)
                s->Release();
    };
    // A device without a depth buffer reports none; that is no failure.
    device->GetDepthStencilSurface(&savedDepth);
    if (LogFailure(m_pTarget->GetSurfaceLevel(0, &surface), 783) ||
        LogFailure(device->SetRenderTarget(0, surface), 789) ||
        LogFailure(device->SetDepthStencilSurface(nullptr), 789)) {
        device->SetRenderTarget(0, savedTarget);
        device->SetDepthStencilSurface(savedDepth);
        release();
        return E_FAIL;
    }
    if (LogFailure(device->SetViewport(&m_Viewport), 795)) {
        device->SetRenderTarget(0, savedTarget);
        device->SetDepthStencilSurface(savedDepth);
        release();
        return E_FAIL;
    }
    State()->PushStates();
    State()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    State()->SetRenderState(D3DRS_ZENABLE, FALSE);
    State()->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    State()->SetRenderState(D3DRS_FOGENABLE, FALSE);
    State()->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    State()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    State()->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetFVF(kFVF);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    Draw(device);
    HRESULT result = S_OK;
    if (LogFailure(device->SetRenderTarget(0, savedTarget), 839) ||
        LogFailure(device->SetDepthStencilSurface(savedDepth), 839) ||
        LogFailure(device->SetViewport(&savedViewport), 846))
        result = E_FAIL;
    State()->PopStates();
    release();
    return result;
}
