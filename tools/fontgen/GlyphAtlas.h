// Glyphs of one 8-bit code page rasterised by FreeType and packed into one
// page image: what both font file writers (the engine's FNT and the text
// descriptor) need. Packing is row by row in code order, so the same font file
// and settings always give the same image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AtlasGlyph {
    uint8_t code = 0; // in the code page
    uint16_t unicode = 0;
    int x = 0, y = 0; // cell in the page
    int width = 0, height = 0;
    int xOffset = 0, yOffset = 0; // shift of the cell from the pen and the line's top
    int advance = 0;
};

struct AtlasKerning {
    uint8_t first = 0, second = 0;
    int amount = 0;
};

struct GlyphAtlas {
    int pageWidth = 0, pageHeight = 0;
    int lineHeight = 0;
    int baseline = 0; // from the line's top
    std::vector<AtlasGlyph> glyphs;
    std::vector<AtlasKerning> kerning;
    // BGRA, row 0 at the top: white glyphs whose alpha is the coverage.
    std::vector<uint8_t> pixels;
};

// Rasterises the printable codes 0x20-0xFF of the code page ("CP1251",
// "CP1252") that the font has, at the pixel size. False with a message on
// stderr when the font cannot be read or the glyphs do not fit the page.
bool BuildGlyphAtlas(const std::string& fontFile, const std::string& codePage, int pixelSize, int pageWidth,
                     int pageHeight, GlyphAtlas* atlas);
