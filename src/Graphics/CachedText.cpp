#include "Graphics/CachedText.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/Font.h"

#include <cmath>
#include <cstring>

namespace {

struct TextVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(TextVertex) == 28);
constexpr DWORD kTextFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// Room a batch gets beyond its text, so slowly growing text rarely re-creates it.
constexpr uint32_t kSlack = 1000;
// 16-bit indices address the quads of this many characters; larger batches take 32-bit ones.
constexpr uint32_t kMax16BitCharacters = 65536 / 4;

} // namespace

int32_t CachedText::AddText(const std::string& text, const D3DXVECTOR2& position, const D3DXCOLOR& color, float scale)
{
    m_Items.push_back({text, std::floor(position.x) + 0.5f, std::floor(position.y) + 0.5f, color, scale});
    m_uCharacterCount += static_cast<uint32_t>(text.size());
    return static_cast<int32_t>(GetTextWidth(text, scale));
}

int32_t CachedText::AddAlignedText(const std::string& text, const D3DXVECTOR2& position, const D3DXVECTOR2& alignment,
                                   const D3DXCOLOR& color, float scale)
{
    const float width = GetTextWidth(text, scale);
    const float lineHeight = m_pFont ? float(m_pFont->GetLineHeight()) : 0.0f;
    return AddText(text, D3DXVECTOR2(position.x - width * alignment.x, position.y - lineHeight * scale * alignment.y),
                   color, scale);
}

float CachedText::GetTextWidth(const std::string& text, float scale) const
{
    if (!m_pFont)
        return 0.0f;
    float width = 0.0f;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const Font::Glyph& glyph = m_pFont->GetGlyph(c);
        if (!glyph.m_bValid)
            continue;
        const int32_t kerning =
            i + 1 < text.size() ? m_pFont->GetKerning(c, static_cast<unsigned char>(text[i + 1])) : 0;
        width += (glyph.m_fAdvance + float(kerning)) * scale;
    }
    return width;
}

void CachedText::Clear()
{
    m_Items.clear();
    m_uCharacterCount = 0;
    m_bFilled = 0;
}

void CachedText::Draw()
{
    if (m_uCharacterCount == 0)
        return;
    if (!m_bFilled) {
        if (!m_pVertexBuffer || m_uCharacterCount > m_uCapacity)
            CreateBuffers(m_uCharacterCount + kSlack);
        // Without a device there are no buffers yet: fill on a later draw.
        if (!m_pVertexBuffer)
            return;
        FillBuffers();
        m_bFilled = 1;
    }
    DrawFilled();
}

void CachedText::DrawFilled()
{
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    IDirect3DDevice9* device = states->m_pDevice;
    if (!device || !m_pVertexBuffer || !m_pIndexBuffer)
        return;
    states->PushStates();
    states->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    states->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    states->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    states->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    states->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    states->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    states->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    states->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    const DWORD filter = m_bLinearFilter ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    states->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    states->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    states->SetSamplerState(0, D3DSAMP_MIPFILTER, filter);
    for (DWORD stage = 1; stage <= 2; ++stage) {
        states->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        states->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    states->SetRenderState(D3DRS_LIGHTING, FALSE);
    states->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    states->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    states->SetRenderState(D3DRS_FOGENABLE, FALSE);
    states->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    states->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    states->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

    device->SetTexture(0, m_pFont ? m_pFont->GetTexture() : nullptr);
    device->SetTexture(1, nullptr);
    device->SetTexture(2, nullptr);
    m_pVertexBuffer->Update();
    m_pIndexBuffer->Update();
    device->SetStreamSource(0, m_pVertexBuffer->GetBuffer(), m_pVertexBuffer->GetOffset(), sizeof(TextVertex));
    device->SetIndices(m_pIndexBuffer->GetBuffer());
    device->SetFVF(kTextFvf);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    if (m_uQuadCount)
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m_uQuadCount * 4,
                                     m_pIndexBuffer->GetOffset() / m_pIndexBuffer->GetElementSize(), m_uQuadCount * 2);
    states->PopStates();
}

void CachedText::CreateBuffers(uint32_t capacity)
{
    m_pStates = CDeviceStateManager::Instance();
    m_pDevice = m_pStates->m_pDevice;
    m_uCapacity = capacity;
    m_uVertexCount = 4 * capacity;
    m_uIndexCount = 6 * capacity;
    if (capacity == 0 || !m_pDevice)
        return;
    m_pVertexBuffer = CVertexBufferManager::Instance()->CreateBuffer(capacity * 4 * sizeof(TextVertex), kTextFvf,
                                                                     D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                                     D3DPOOL_DEFAULT, true, "CachedText");
    // 16-bit indices cannot address the quads past the first 16384 characters.
    const bool wide = capacity > kMax16BitCharacters;
    m_pIndexBuffer = CIndexBufferManager::Instance()->CreateBuffer(
        m_uIndexCount * (wide ? 4 : 2), wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16, D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT,
        true, "CachedText");
    void* indices = m_pIndexBuffer->Lock(true);
    static const uint32_t kQuad[6] = {0, 1, 2, 2, 3, 0};
    for (uint32_t k = 0; k < capacity; ++k) {
        for (uint32_t i = 0; i < 6; ++i) {
            const uint32_t index = 4 * k + kQuad[i];
            if (wide)
                static_cast<uint32_t*>(indices)[6 * k + i] = index;
            else
                static_cast<uint16_t*>(indices)[6 * k + i] = static_cast<uint16_t>(index);
        }
    }
}

void CachedText::FillBuffers()
{
    m_uQuadCount = 0;
    if (!m_pVertexBuffer || !m_pFont)
        return;
    TextVertex* vertices = static_cast<TextVertex*>(m_pVertexBuffer->Lock(true));
    for (const Item& item : m_Items) {
        const D3DCOLOR color = item.m_Color;
        float pen = 0.0f;
        int previous = -1;
        for (const char character : item.m_sText) {
            const unsigned char c = static_cast<unsigned char>(character);
            const Font::Glyph& glyph = m_pFont->GetGlyph(c);
            if (!glyph.m_bValid)
                continue;
            if (m_uQuadCount >= m_uCapacity)
                return;
            const float kerning =
                previous < 0 ? 0.0f : float(m_pFont->GetKerning(static_cast<unsigned char>(previous), c));
            const float left = item.m_fX + (pen + glyph.m_fXOffset + kerning) * item.m_fScale;
            const float top = item.m_fY + glyph.m_fYOffset * item.m_fScale;
            const float right = left + glyph.m_fWidth * item.m_fScale;
            const float bottom = top + glyph.m_fHeight * item.m_fScale;
            const float corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
            TextVertex* quad = vertices + 4 * m_uQuadCount;
            for (int i = 0; i < 4; ++i)
                quad[i] = {corners[i][0],           corners[i][1],          0.0f, 1.0f, color,
                           glyph.m_TexCoords[i][0], glyph.m_TexCoords[i][1]};
            ++m_uQuadCount;
            pen += kerning + glyph.m_fAdvance;
            previous = c;
        }
    }
}
