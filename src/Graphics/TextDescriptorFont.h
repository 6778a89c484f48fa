// A font read from a text descriptor ("common" and "char" lines, as bitmap font
// tools write them) and one page image, from the program's resources or from
// "<base>.fnt" and "<base>.tga". It prepares a vertex and an index buffer
// named "Font" with room for 200 glyph quads; drawing text with them is left
// to its users.
#pragma once

#include "Graphics/BufferManager.h"

#include <d3d9.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CTextDescriptorFont {
public:
    struct Glyph {
        float u = 0, v = 0, du = 0, dv = 0;
        int32_t width = 0, height = 0;
        int32_t xOffset = 0, yOffset = 0; // y offset already lowered by 7
        int32_t advance = 0;
    };

    // What a descriptor holds; ParseDescriptor fills it from text.
    struct Metrics {
        uint32_t pageWidth = 0, pageHeight = 0;
        uint32_t base = 0; // lowered by 6 when the common line converts whole
        uint32_t lineHeight = 0;
        float heightPixels = 0;
        std::vector<Glyph> glyphs = std::vector<Glyph>(256);
    };

    CTextDescriptorFont();
    ~CTextDescriptorFont();
    CTextDescriptorFont(const CTextDescriptorFont&) = delete;
    CTextDescriptorFont& operator=(const CTextDescriptorFont&) = delete;

    HRESULT InitFromResource(int32_t kept, WORD descriptorId, WORD textureId);
    HRESULT InitFromFile(int32_t kept, const std::string& baseName);
    HRESULT CreateBuffers();
    HRESULT LoadFromResource(WORD descriptorId, WORD textureId);
    HRESULT LoadFromFile(const std::string& baseName);
    void FillBuffers();
    void SetColor(float r, float g, float b, float a);
    void SetSecondColor(DWORD argb);
    void SetHeight(float pixels);

    // Reads the common and char lines into metrics; false, with the reason, for
    // a char line whose cell lies outside the page (the file is refused).
    static bool ParseDescriptor(const char* text, size_t size, Metrics* metrics, std::string* error);

    float m_Color[4] = {1, 1, 1, 1};
    float m_SecondColor[4] = {0, 0, 0, 0};
    float m_fScale = 1.0f;
    Metrics m_Metrics;
    int32_t m_iKept = 0;
    IDirect3DTexture9* m_pTexture = nullptr;
    uint32_t m_uVertexCapacity = 800;
    uint32_t m_uIndexCapacity = 1200;
    uint32_t m_uQuadCapacity = 200;
    std::shared_ptr<CManagedVertexBuffer> m_pVertexBuffer;
    std::shared_ptr<CManagedIndexBuffer> m_pIndexBuffer;

private:
    HRESULT TakeTexture(HRESULT result);
    HRESULT ReadDescriptor(const char* text, size_t size);
};
