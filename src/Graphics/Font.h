// A bitmap font: the glyph page as a texture and, per 8-bit character code of
// the current language's code page, where its glyph lies in the page, its size,
// offsets, advance and kerning with the next character. Read from an FNT file
// on disk or from an RCDATA resource of the program. CachedText draws with it.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct FntKerningPair;

class Font {
public:
    struct Glyph {
        std::map<signed char, int32_t> m_Kerning; // by the next character
        BYTE m_bValid = 0;
        float m_TexCoords[4][2] = {}; // top-left, top-right, bottom-right, bottom-left
        float m_fWidth = 0, m_fHeight = 0; // pixels
        float m_fTexWidth = 0, m_fTexHeight = 0;
        float m_fXOffset = 0, m_fYOffset = 0, m_fAdvance = 0;
    };

    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Parses FNT data and creates the page texture; a refused file is logged.
    bool Load(const BYTE* data, size_t size);
    bool LoadFromFile(const std::string& path);
    bool LoadFromResource(const char* name);

    // A filled rectangle in one colour, in screen pixels, blended by its alpha.
    static void DrawRect(int32_t left, int32_t top, int32_t right, int32_t bottom, float r, float g, float b, float a);

    const Glyph& GetGlyph(unsigned char c) const { return m_Glyphs[c]; }
    // The kerning amount of first followed by second, 0 without an entry.
    int32_t GetKerning(unsigned char first, unsigned char second) const;
    IDirect3DTexture9* GetTexture() const { return m_pTexture; }
    int32_t GetLineHeight() const { return m_iLineHeight; }

private:
    IDirect3DTexture9* m_pTexture = nullptr;
    std::vector<Glyph> m_Glyphs;
    std::vector<FntKerningPair> m_KerningPairs;
    int32_t m_iLineHeight = 0;
};
