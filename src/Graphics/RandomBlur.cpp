#include "Graphics/RandomBlur.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/ManagedTexture.h"
#include "Utils/Log.h"

#include <Random.h>

#include <cmath>
#include <cstdlib>

namespace {

#define LOG_ERROR_LINE() LogPrintf(&MainLog, "Error in %s, line %u\n", "RandomBlur.cpp", unsigned(__LINE__))

constexpr int kOffsetCount = 10000;
// Shared by every blur and rebuilt by each construction, like the level constants.
std::vector<float> s_Offsets; // x, y pairs
int32_t s_iFullPasses = 5;
int32_t s_iFullSamples = 4;
float s_fRadiusStep = 0.0001f;
int32_t s_iFullLevel = 5;

void BuildOffsets()
{
    s_Offsets.clear();
    s_Offsets.reserve(2 * kOffsetCount);
    for (int i = 0; i < kOffsetCount; ++i) {
        const float r1 = float(rand());
        const float r2 = float(rand());
        const float r3 = float(rand());
        const float r4 = float(rand());
        s_Offsets.push_back(std::sqrt(-2.0f * std::log(r3 * 3.0512405e-5f + 0.0001f)) * std::cos(r4 * 1.9175345e-4f));
        s_Offsets.push_back(std::sqrt(-2.0f * std::log(r1 * 3.0512405e-5f + 0.0001f)) * std::cos(r2 * 1.9175345e-4f));
    }
}

// A colour channel of w in 0..255 by the D3DX rule.
DWORD Channel(float w) { return w >= 1.0f ? 255u : w <= 0.0f ? 0u : DWORD(w * 255.0f + 0.5f); }

} // namespace

CRandomBlur::CRandomBlur(IDirect3DDevice9* device, IDirect3DTexture9* source, UINT height, UINT width, bool modulate)
    : m_bValid(1)
    , m_pDevice(device)
    , m_pSource(source)
    , m_bModulate(modulate ? 1 : 0)
{
    if (!device || !source) {
        m_bValid = 0;
        return;
    }
    if (FAILED(device->GetRenderTarget(0, &m_pSavedTarget))) {
        LOG_ERROR_LINE();
        m_bValid = 0;
    }
    if (FAILED(device->GetDepthStencilSurface(&m_pSavedDepth))) {
        LOG_ERROR_LINE();
        m_bValid = 0;
    }
    if (FAILED(device->GetViewport(&m_SavedViewport)))
        m_bValid = 0;
    // Only the objects were wanted, not references.
    if (m_pSavedTarget)
        m_pSavedTarget->Release();
    if (m_pSavedDepth)
        m_pSavedDepth->Release();

    D3DSURFACE_DESC desc = {};
    source->GetLevelDesc(0, &desc);
    UINT blurWidth = desc.Width;
    UINT blurHeight = desc.Height;
    if (blurWidth == 0 || blurHeight == 0)
        LogPrintf(&MainLog, "CRandomBlur constructor. Width: %u; Height: %u\n", blurWidth, blurHeight);
    if (height && width) {
        blurHeight = UINT(std::abs(int32_t(height)));
        blurWidth = UINT(std::abs(int32_t(width)));
    }
    if (blurWidth == 0 || blurHeight == 0) {
        // A target of no pixels has no viewport: blur into one pixel rather than fail every pass.
        LogPrintf(&MainLog, "CRandomBlur constructor. Width: %u; Height: %u\n", blurWidth, blurHeight);
        blurWidth = blurWidth ? blurWidth : 1;
        blurHeight = blurHeight ? blurHeight : 1;
    }
    for (std::unique_ptr<CManagedTexture>& target : m_pTargets)
        target = std::make_unique<CManagedTexture>(blurWidth, blurHeight, desc.Format);
    m_Rect = {0, 0, LONG(blurWidth), LONG(blurHeight)};
    m_Viewport = {0, 0, blurWidth, blurHeight, 0.0f, 1.0f};

    BuildOffsets();
    s_iFullPasses = 5;
    s_iFullSamples = 4;
    s_fRadiusStep = 0.0001f;
    s_iFullLevel = 5;
    m_fModulateFactor = 1.0f;

    D3DCAPS9 caps = {};
    device->GetDeviceCaps(&caps);
    m_dwMaxSimultaneousTextures = caps.MaxSimultaneousTextures ? caps.MaxSimultaneousTextures : 1;
    m_uStrideFloats = 2 * m_dwMaxSimultaneousTextures + 4;
    m_uStride = m_uStrideFloats * sizeof(float);
    m_Vertices.assign(6 * m_uStrideFloats, 0.0f);
}

CRandomBlur::~CRandomBlur() = default;

void CRandomBlur::SetLevel(int32_t level)
{
    if (level != m_iLevel)
        m_iLevel = level;
    if (level <= 0) {
        m_iPasses = 0;
        m_iSamples = 0;
        m_fRadius = 0.0f;
    } else if (level < s_iFullLevel) {
        m_iPasses = s_iFullPasses * level / s_iFullLevel;
        m_iSamples = s_iFullSamples * level / s_iFullLevel;
        m_fRadius = 1e-6f;
    } else {
        m_iPasses = s_iFullPasses;
        m_iSamples = s_iFullSamples;
        m_fRadius = float(level - s_iFullLevel) * s_fRadiusStep + 1e-6f;
    }
}

void CRandomBlur::SetParameters(int32_t passes, int32_t samples, float radius)
{
    m_iPasses = passes > 0 ? passes : 0;
    m_iSamples = samples > 0 ? samples : 0;
    m_fRadius = radius;
}

DWORD CRandomBlur::GetTextureFVF(int32_t count)
{
    if (count < 1 || count > 8) {
        LogPrintf(&MainLog, "CRandomBlur::GetTextureFVF bad texture count %d.\n", count);
        return D3DFVF_XYZRHW;
    }
    return D3DFVF_XYZRHW | (DWORD(count) << D3DFVF_TEXCOUNT_SHIFT);
}

void CRandomBlur::RestoreTarget()
{
    m_pDevice->SetRenderTarget(0, m_pSavedTarget);
    m_pDevice->SetDepthStencilSurface(m_pSavedDepth);
    m_pDevice->SetViewport(&m_SavedViewport);
}

IDirect3DTexture9* CRandomBlur::Blur()
{
    if (!m_bValid)
        return nullptr;
    // Held without references, as at construction: the device keeps them alive.
    m_pDevice->GetRenderTarget(0, &m_pSavedTarget);
    m_pDevice->GetDepthStencilSurface(&m_pSavedDepth);
    m_pDevice->GetViewport(&m_SavedViewport);
    if (m_pSavedTarget)
        m_pSavedTarget->Release();
    if (m_pSavedDepth)
        m_pSavedDepth->Release();

    if (!m_iPasses || !m_iSamples || std::fabs(m_fRadius) < 1e-7f) {
        RestoreTarget();
        return m_pSource;
    }
    IDirect3DTexture9* targets[2] = {m_pTargets[0]->GetTexture(), m_pTargets[1]->GetTexture()};
    if (!targets[0] || !targets[1] || FAILED(RenderPass(0, m_pSource, targets[0]))) {
        LOG_ERROR_LINE();
        m_bValid = 0;
        RestoreTarget();
        return nullptr;
    }
    for (int32_t i = 1; i < m_iPasses; ++i) {
        if (FAILED(RenderPass(i, targets[1 - i % 2], targets[i % 2]))) {
            LOG_ERROR_LINE();
            m_bValid = 0;
            RestoreTarget();
            return nullptr;
        }
    }
    RestoreTarget();
    return targets[(m_iPasses - 1) % 2];
}

HRESULT CRandomBlur::RenderPass(int32_t pass, IDirect3DTexture9* source, IDirect3DTexture9* target)
{
    IDirect3DSurface9* level = nullptr;
    HRESULT result = target->GetSurfaceLevel(0, &level);
    if (FAILED(result))
        return result;
    result = m_pDevice->SetRenderTarget(0, level);
    level->Release();
    if (FAILED(result))
        return result;
    m_pDevice->SetDepthStencilSurface(nullptr);
    if (FAILED(result = m_pDevice->SetViewport(&m_Viewport))) {
        D3DSURFACE_DESC desc = {};
        m_pSource->GetLevelDesc(0, &desc);
        LogPrintf(&MainLog, "ViewPort.W = %i, ViewPort.H = %i \n", int(m_Viewport.Width), int(m_Viewport.Height));
        LogPrintf(&MainLog, " Texture.W = %i,  Texture.H = %i \n", int(desc.Width), int(desc.Height));
        // Nothing was drawn: say so, rather than hand back an empty target as the blur.
        return result;
    }
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);

    CDeviceStateManager* states = CDeviceStateManager::Instance();
    states->PushStates();
    states->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    states->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    states->SetRenderState(D3DRS_ZENABLE, FALSE);
    states->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    states->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);

    // The copies stay centred: the mean of the pass's offsets is taken off each.
    std::vector<float> offsets(2 * size_t(m_iSamples));
    float meanX = 0.0f, meanY = 0.0f;
    for (int32_t k = 0; k < m_iSamples; ++k) {
        const size_t entry = size_t((int64_t(pass) * m_iSamples + k) % kOffsetCount);
        offsets[2 * k] = s_Offsets[2 * entry];
        offsets[2 * k + 1] = s_Offsets[2 * entry + 1];
        meanX += offsets[2 * k];
        meanY += offsets[2 * k + 1];
    }
    meanX /= float(m_iSamples);
    meanY /= float(m_iSamples);
    for (int32_t k = 0; k < m_iSamples; ++k) {
        offsets[2 * k] = (offsets[2 * k] - meanX) * m_fRadius + 0.5f / float(m_Rect.right);
        offsets[2 * k + 1] = (offsets[2 * k + 1] - meanY) * m_fRadius + 0.5f / float(m_Rect.bottom);
    }
    float weight = 1.0f / float(m_iSamples);
    if (m_bModulate)
        weight *= m_fModulateFactor;

    int32_t next = 0;
    while (next < m_iSamples) {
        const int32_t remaining = m_iSamples - next;
        if (remaining < 2 || m_dwMaxSimultaneousTextures < 2) {
            DrawSingle(source, &offsets[2 * next], weight);
            ++next;
        } else {
            const int32_t count = std::min<int32_t>(remaining, int32_t(m_dwMaxSimultaneousTextures));
            DrawMulti(source, offsets, next, count, weight);
            next += count;
        }
    }
    states->PopStates();
    return D3D_OK;
}

namespace {

// Corner order of the two triangles and their texture coordinates.
const float kCorners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};

} // namespace

void CRandomBlur::DrawSingle(IDirect3DTexture9* source, const float offset[2], float weight)
{
    float vertices[6][6];
    for (int i = 0; i < 6; ++i) {
        vertices[i][0] = kCorners[i][0] ? float(m_Rect.right) : float(m_Rect.left);
        vertices[i][1] = kCorners[i][1] ? float(m_Rect.bottom) : float(m_Rect.top);
        vertices[i][2] = 0.0f;
        vertices[i][3] = 1.0f;
        vertices[i][4] = kCorners[i][0] + offset[0];
        vertices[i][5] = kCorners[i][1] + offset[1];
    }
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    states->PushStates();
    states->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    states->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
    states->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    m_pDevice->SetTexture(0, source);
    const DWORD channel = Channel(weight);
    states->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u | (channel << 16) | (channel << 8) | channel);
    states->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    states->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    states->SetTextureStageState(0, D3DTSS_COLOROP,
                                 std::fabs(1.0f - weight) < 1e-5f ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE);
    states->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    states->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    states->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    states->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    states->SetRenderState(D3DRS_FOGENABLE, FALSE);
    states->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    states->SetRenderState(D3DRS_ZENABLE, FALSE);
    states->SetRenderState(D3DRS_DEPTHBIAS, 0);
    m_pDevice->SetVertexShader(nullptr);
    m_pDevice->SetPixelShader(nullptr);
    m_pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices, sizeof(vertices[0]));
    m_pDevice->SetTexture(0, nullptr);
    states->PopStates();
}

void CRandomBlur::DrawMulti(IDirect3DTexture9* source, const std::vector<float>& offsets, int32_t first, int32_t count,
                            float weight)
{
    for (int i = 0; i < 6; ++i) {
        float* vertex = &m_Vertices[size_t(i) * m_uStrideFloats];
        vertex[0] = kCorners[i][0] ? float(m_Rect.right) : float(m_Rect.left);
        vertex[1] = kCorners[i][1] ? float(m_Rect.bottom) : float(m_Rect.top);
        vertex[2] = 0.0f;
        vertex[3] = 1.0f;
        for (int32_t j = 0; j < count; ++j) {
            vertex[4 + 2 * j] = kCorners[i][0] + offsets[2 * size_t(first + j)];
            vertex[5 + 2 * j] = kCorners[i][1] + offsets[2 * size_t(first + j) + 1];
        }
    }
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    states->PushStates();
    states->SetRenderState(D3DRS_FOGENABLE, FALSE);
    states->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    states->SetRenderState(D3DRS_ZENABLE, FALSE);
    states->SetRenderState(D3DRS_DEPTHBIAS, 0);
    const DWORD channel = Channel(weight);
    states->SetRenderState(D3DRS_TEXTUREFACTOR, (channel << 24) | (channel << 16) | (channel << 8) | channel);
    for (int32_t stage = 0; stage < count; ++stage) {
        states->SetTextureStageState(stage, D3DTSS_COLORARG1, stage == 0 ? D3DTA_TEXTURE : D3DTA_CURRENT);
        states->SetTextureStageState(stage, D3DTSS_COLORARG2, stage == 0 ? D3DTA_TFACTOR : D3DTA_TEXTURE);
        states->SetTextureStageState(stage, D3DTSS_COLOROP,
                                     stage == 0 ? D3DTOP_MODULATE : D3DTOP_MODULATEALPHA_ADDCOLOR);
        states->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
        states->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        states->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, DWORD(stage));
        states->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
        states->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
        m_pDevice->SetTexture(stage, source);
    }
    if (count < 8) {
        states->SetTextureStageState(count, D3DTSS_COLOROP, D3DTOP_DISABLE);
        states->SetTextureStageState(count, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    m_pDevice->SetVertexShader(nullptr);
    m_pDevice->SetPixelShader(nullptr);
    m_pDevice->SetFVF(GetTextureFVF(int32_t(m_dwMaxSimultaneousTextures)));
    m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, m_Vertices.data(), m_uStride);
    for (int32_t stage = 0; stage < count; ++stage)
        m_pDevice->SetTexture(stage, nullptr);
    states->PopStates();
}
