#include "Graphics/Font.h"

#include "Graphics/BufferManager.h"
#include "Graphics/DXUtil.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/FntFile.h"
#include "Graphics/PooledBuffer.h"
#include "Utils/Log.h"

#include <OutsideFile.h>
#include <d3dx9.h>

#include <cstdio>
#include <cstring>
#include <memory>

Font::Font()
    : m_Glyphs(256)
{
}

Font::~Font()
{
    if (m_pTexture)
        m_pTexture->Release();
}

bool Font::Load(const BYTE* data, size_t size)
{
    FntFile file;
    std::string error;
    if (!ParseFntFile(data, size, &file, &error)) {
        LogPrintf(&MainLog, "Font: the font data is refused: %s\n", error.c_str());
        return false;
    }
    m_iLineHeight = file.lineHeight;
    m_Glyphs.assign(256, Glyph());
    const float textureWidth = float(file.textureWidth);
    const float textureHeight = float(file.textureHeight);
    for (const FntGlyphRecord& record : file.glyphs) {
        Glyph& glyph = m_Glyphs[record.code];
        glyph.m_bValid = 1;
        const float u = float(record.x) / textureWidth;
        const float v = float(record.y) / textureHeight;
        glyph.m_fTexWidth = float(record.width) / textureWidth;
        glyph.m_fTexHeight = float(record.height) / textureHeight;
        const float du = glyph.m_fTexWidth;
        const float dv = glyph.m_fTexHeight;
        const float corners[4][2] = {{u, v}, {u + du, v}, {u + du, v + dv}, {u, v + dv}};
        std::memcpy(glyph.m_TexCoords, corners, sizeof(corners));
        glyph.m_fWidth = float(record.width);
        glyph.m_fHeight = float(record.height);
        glyph.m_fXOffset = float(record.xOffset);
        glyph.m_fYOffset = float(record.yOffset);
        glyph.m_fAdvance = float(record.advance);
    }
    m_KerningPairs = file.kerning;
    for (const FntKerningPair& pair : m_KerningPairs)
        m_Glyphs[pair.first].m_Kerning[static_cast<signed char>(pair.second)] = pair.amount;

    CDeviceStateManager* states = CDeviceStateManager::Instance();
    if (m_pTexture) {
        m_pTexture->Release();
        m_pTexture = nullptr;
    }
    if (FAILED(D3DXCreateTextureFromFileInMemoryEx(states->m_pDevice, file.image, file.imageSize, D3DX_DEFAULT,
                                                   D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                   D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER, D3DX_FILTER_BOX, 0,
                                                   nullptr, nullptr, &m_pTexture))) {
        m_pTexture = nullptr;
        LogPrintf(&MainLog, "Font: the page image of the font cannot be read\n");
        return false;
    }
    const UINT bytes = GetTextureMemorySize(m_pTexture);
    states->m_uTotalMemory += bytes;
    states->m_uLoadedTextureMemory += bytes;
    return true;
}

bool Font::LoadFromFile(const std::string& path)
{
    std::string data;
    std::string reason;
    const QmOutsideFile::Status status = QmOutsideFile::Read(path, QmOutsideFile::Kind::Font, &data, &reason);
    if (status == QmOutsideFile::Status::Refused)
        LogPrintf(&MainLog, "Font: %s\n", reason.c_str());
    return status == QmOutsideFile::Status::Read && Load(reinterpret_cast<const BYTE*>(data.data()), data.size());
}

bool Font::LoadFromResource(const char* name)
{
    const HMODULE module = GetModuleHandleA(nullptr);
    const HRSRC resource = FindResourceA(module, name, RT_RCDATA);
    if (!resource)
        return false;
    const HGLOBAL handle = LoadResource(module, resource);
    const BYTE* data = static_cast<const BYTE*>(LockResource(handle));
    const bool loaded = data && Load(data, SizeofResource(module, resource));
    FreeResource(handle);
    return loaded;
}

int32_t Font::GetKerning(unsigned char first, unsigned char second) const
{
    const std::map<signed char, int32_t>& kerning = m_Glyphs[first].m_Kerning;
    const auto found = kerning.find(static_cast<signed char>(second));
    return found == kerning.end() ? 0 : found->second;
}

void Font::DrawRect(int32_t left, int32_t top, int32_t right, int32_t bottom, float r, float g, float b, float a)
{
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    static_assert(sizeof(Vertex) == 20);
    constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    // Kept for the life of the process; the pools restore them after a reset.
    static std::shared_ptr<CManagedVertexBuffer> s_pVertices;
    static std::shared_ptr<CManagedIndexBuffer> s_pIndices;

    CDeviceStateManager* states = CDeviceStateManager::Instance();
    IDirect3DDevice9* device = states->m_pDevice;
    if (!device)
        return;
    if (!IsInCurrentPool<CVertexBufferManager>(s_pVertices) || !IsInCurrentPool<CIndexBufferManager>(s_pIndices)) {
        s_pVertices = CVertexBufferManager::Instance()->CreateBuffer(
            4 * sizeof(Vertex), kFvf, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, false, "Font::DrawRect");
        s_pIndices = CIndexBufferManager::Instance()->CreateBuffer(6 * sizeof(WORD), D3DFMT_INDEX16, D3DUSAGE_WRITEONLY,
                                                                   D3DPOOL_DEFAULT, false, "Font::DrawRect");
        const WORD indices[6] = {0, 1, 2, 1, 3, 2};
        std::memcpy(s_pIndices->Lock(true), indices, sizeof(indices));
    }
    const D3DCOLOR color = D3DXCOLOR(r, g, b, a);
    const float x0 = float(left), y0 = float(top), x1 = float(right), y1 = float(bottom);
    const Vertex vertices[4] = {
        {x0, y0, 0, 1, color}, {x1, y0, 0, 1, color}, {x0, y1, 0, 1, color}, {x1, y1, 0, 1, color}};
    std::memcpy(s_pVertices->Lock(true), vertices, sizeof(vertices));

    states->PushStates();
    DXUtil::SetBlendedQuadStates(states, D3DTA_DIFFUSE);
    states->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    device->SetVertexShader(nullptr);
    device->SetFVF(kFvf);
    for (DWORD stage = 0; stage <= 2; ++stage)
        device->SetTexture(stage, nullptr);
    s_pVertices->Update();
    s_pIndices->Update();
    device->SetStreamSource(0, s_pVertices->GetBuffer(), s_pVertices->GetOffset(), sizeof(Vertex));
    device->SetIndices(s_pIndices->GetBuffer());
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, s_pIndices->GetOffset() / sizeof(WORD), 2);
    states->PopStates();
}
