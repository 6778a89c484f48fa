#include "Graphics/TextDescriptorFont.h"

#include "Graphics/DeviceStateManager.h"
#include "Utils/Log.h"

#include <OutsideFile.h>
#include <d3dx9.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kMaxLine = 1023;
constexpr DWORD kFontFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct FontVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(FontVertex) == 28);

void ParseCommon(const char* line, CTextDescriptorFont::Metrics* metrics)
{
    unsigned lineHeight = 0, base = 0, width = 0, height = 0;
    int pages = 0;
    const int read = std::sscanf(line, "common lineHeight=%u base=%u scaleW=%u scaleH=%u pages=%i", &lineHeight, &base,
                                 &width, &height, &pages);
    if (read >= 1)
        metrics->lineHeight = lineHeight;
    if (read >= 2)
        metrics->base = base;
    if (read >= 3)
        metrics->pageWidth = width;
    if (read >= 4)
        metrics->pageHeight = height;
    if (read == 5) {
        metrics->base -= 6;
        metrics->heightPixels = float(metrics->base);
    }
}

// False when the cell lies outside the page.
bool ParseChar(const char* line, CTextDescriptorFont::Metrics* metrics)
{
    int id, x, y, width, height, xOffset, yOffset, advance, page;
    if (std::sscanf(line, "char id=%i x=%i y=%i width=%i height=%i xoffset=%i yoffset=%i xadvance=%i page=%i", &id, &x,
                    &y, &width, &height, &xOffset, &yOffset, &advance, &page) != 9 ||
        unsigned(id) > 255)
        return true;
    // A char line before the common line has no page to lie in.
    if (metrics->pageWidth == 0 || metrics->pageHeight == 0 || x < 0 || y < 0 || width < 0 || height < 0 ||
        int64_t(x) + width > int64_t(metrics->pageWidth) || int64_t(y) + height > int64_t(metrics->pageHeight))
        return false;
    CTextDescriptorFont::Glyph& glyph = metrics->glyphs[size_t(id)];
    glyph.u = float(x) / float(metrics->pageWidth);
    glyph.v = float(y) / float(metrics->pageHeight);
    glyph.du = float(width) / float(metrics->pageWidth);
    glyph.dv = float(height) / float(metrics->pageHeight);
    glyph.width = width;
    glyph.height = height;
    glyph.xOffset = xOffset;
    glyph.yOffset = static_cast<int32_t>(static_cast<int64_t>(yOffset) - 7);
    glyph.advance = advance;
    return true;
}

} // namespace

CTextDescriptorFont::CTextDescriptorFont() = default;

CTextDescriptorFont::~CTextDescriptorFont()
{
    if (m_pTexture)
        m_pTexture->Release();
}

bool CTextDescriptorFont::ParseDescriptor(const char* text, size_t size, Metrics* metrics, std::string* error)
{
    size_t start = 0;
    while (start < size) {
        // A line ends at a line feed, or after kMaxLine characters.
        size_t end = start;
        while (end < size && end - start < kMaxLine && text[end] != '\n')
            ++end;
        const size_t next = end < size && text[end] == '\n' ? end + 1 : end;
        const std::string line(text + start, end - start);
        start = next;
        if (line.size() < 4)
            continue;
        if (line.compare(0, 4, "comm") == 0)
            ParseCommon(line.c_str(), metrics);
        else if (line.compare(0, 4, "char") == 0 && !ParseChar(line.c_str(), metrics)) {
            if (error)
                *error = "a glyph cell outside the page: " + line;
            return false;
        }
    }
    return true;
}

HRESULT CTextDescriptorFont::ReadDescriptor(const char* text, size_t size)
{
    Metrics metrics = m_Metrics;
    std::string error;
    if (!ParseDescriptor(text, size, &metrics, &error)) {
        LogPrintf(&MainLog, "CTextDescriptorFont: the descriptor is refused: %s\n", error.c_str());
        return E_FAIL;
    }
    m_Metrics = metrics;
    return S_OK;
}

HRESULT CTextDescriptorFont::InitFromResource(int32_t kept, WORD descriptorId, WORD textureId)
{
    m_iKept = kept;
    HRESULT result = CreateBuffers();
    if (SUCCEEDED(result))
        result = LoadFromResource(descriptorId, textureId);
    if (FAILED(result))
        return result;
    FillBuffers();
    return S_OK;
}

HRESULT CTextDescriptorFont::InitFromFile(int32_t kept, const std::string& baseName)
{
    m_iKept = kept;
    HRESULT result = CreateBuffers();
    if (SUCCEEDED(result))
        result = LoadFromFile(baseName);
    if (FAILED(result))
        return result;
    FillBuffers();
    return S_OK;
}

HRESULT CTextDescriptorFont::CreateBuffers()
{
    m_pVertexBuffer = CVertexBufferManager::Instance()->CreateBuffer(m_uVertexCapacity * sizeof(FontVertex), kFontFvf,
                                                                     D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                                     D3DPOOL_DEFAULT, true, "Font");
    m_pIndexBuffer = CIndexBufferManager::Instance()->CreateBuffer(m_uIndexCapacity * sizeof(WORD), D3DFMT_INDEX16,
                                                                   D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, true, "Font");
    return S_OK;
}

HRESULT CTextDescriptorFont::TakeTexture(HRESULT result)
{
    if (FAILED(result)) {
        m_pTexture = nullptr;
        return result;
    }
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    const UINT bytes = GetTextureMemorySize(m_pTexture);
    states->m_uTotalMemory += bytes;
    states->m_uLoadedTextureMemory += bytes;
    return result;
}

HRESULT CTextDescriptorFont::LoadFromResource(WORD descriptorId, WORD textureId)
{
    const HMODULE module = GetModuleHandleA(nullptr);
    const HRSRC image = FindResourceA(module, MAKEINTRESOURCE(textureId), RT_RCDATA);
    if (!image)
        return D3DXERR_INVALIDDATA;
    const HGLOBAL imageHandle = LoadResource(module, image);
    if (m_pTexture)
        m_pTexture->Release();
    m_pTexture = nullptr;
    HRESULT result = TakeTexture(D3DXCreateTextureFromFileInMemoryEx(
        CDeviceStateManager::Instance()->m_pDevice, LockResource(imageHandle), SizeofResource(module, image),
        D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
        nullptr, &m_pTexture));
    FreeResource(imageHandle);
    if (FAILED(result))
        return result;
    const HRSRC descriptor = FindResourceA(module, MAKEINTRESOURCE(descriptorId), RT_RCDATA);
    const HGLOBAL handle = descriptor ? LoadResource(module, descriptor) : nullptr;
    const char* text = handle ? static_cast<const char*>(LockResource(handle)) : nullptr;
    if (!text)
        return E_FAIL;
    result = ReadDescriptor(text, SizeofResource(module, descriptor));
    FreeResource(handle);
    return result;
}

HRESULT CTextDescriptorFont::LoadFromFile(const std::string& baseName)
{
    if (m_pTexture)
        m_pTexture->Release();
    m_pTexture = nullptr;
    const HRESULT result = TakeTexture(D3DXCreateTextureFromFileExA(
        CDeviceStateManager::Instance()->m_pDevice, (baseName + ".tga").c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
        D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &m_pTexture));
    if (FAILED(result))
        return result;
    std::string text;
    std::string reason;
    const QmOutsideFile::Status status =
        QmOutsideFile::Read(baseName + ".fnt", QmOutsideFile::Kind::Font, &text, &reason);
    if (status == QmOutsideFile::Status::Refused)
        LogPrintf(&MainLog, "CTextDescriptorFont: %s\n", reason.c_str());
    if (status != QmOutsideFile::Status::Read)
        return E_FAIL;
    return ReadDescriptor(text.data(), text.size());
}

void CTextDescriptorFont::FillBuffers()
{
    if (!m_pVertexBuffer || !m_pIndexBuffer)
        return;
    const D3DCOLOR color = D3DXCOLOR(m_Color[0], m_Color[1], m_Color[2], m_Color[3]);
    FontVertex* vertices = static_cast<FontVertex*>(m_pVertexBuffer->Lock(true));
    for (uint32_t i = 0; i < m_uVertexCapacity; ++i)
        vertices[i] = {0, 0, 0, 1, color, 0, 0};
    WORD* indices = static_cast<WORD*>(m_pIndexBuffer->Lock(true));
    static const WORD kQuad[6] = {0, 1, 2, 1, 3, 2};
    for (uint32_t q = 0; q < m_uQuadCapacity; ++q)
        for (int i = 0; i < 6; ++i)
            indices[6 * q + i] = WORD(4 * q + kQuad[i]);
}

void CTextDescriptorFont::SetColor(float r, float g, float b, float a)
{
    m_Color[0] = r;
    m_Color[1] = g;
    m_Color[2] = b;
    m_Color[3] = a;
}

void CTextDescriptorFont::SetSecondColor(DWORD argb)
{
    const float unit = 0.003921569f;
    m_SecondColor[0] = float((argb >> 16) & 0xFF) * unit;
    m_SecondColor[1] = float((argb >> 8) & 0xFF) * unit;
    m_SecondColor[2] = float(argb & 0xFF) * unit;
    m_SecondColor[3] = float(argb >> 24) * unit;
}

void CTextDescriptorFont::SetHeight(float pixels)
{
    m_Metrics.heightPixels = pixels;
    m_fScale = pixels / float(m_Metrics.base);
}
