#include "GlyphAtlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// The Unicode character of an 8-bit code, 0 when the code page has none.
uint16_t ToUnicode(iconv_t converter, uint8_t code)
{
    char in[1] = {static_cast<char>(code)};
    char out[4] = {};
    char* inPointer = in;
    char* outPointer = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof(out);
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == size_t(-1) || outLeft != 2)
        return 0;
    return static_cast<uint16_t>(static_cast<uint8_t>(out[0]) | (static_cast<uint8_t>(out[1]) << 8));
}

struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};

} // namespace

bool BuildGlyphAtlas(const std::string& fontFile, const std::string& codePage, int pixelSize, int pageWidth,
                     int pageHeight, GlyphAtlas* atlas)
{
    iconv_t converter = iconv_open("UTF-16LE", codePage.c_str());
    if (converter == iconv_t(-1)) {
        std::fprintf(stderr, "fontgen: no conversion from %s\n", codePage.c_str());
        return false;
    }
    std::unique_ptr<void, int (*)(iconv_t)> converterOwner(converter, &iconv_close);

    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary)) {
        std::fprintf(stderr, "fontgen: FreeType does not start\n");
        return false;
    }
    std::unique_ptr<FT_LibraryRec_, LibraryCloser> library(rawLibrary);
    FT_Face rawFace = nullptr;
    if (FT_New_Face(library.get(), fontFile.c_str(), 0, &rawFace)) {
        std::fprintf(stderr, "fontgen: cannot read the font %s\n", fontFile.c_str());
        return false;
    }
    std::unique_ptr<FT_FaceRec_, FaceCloser> face(rawFace);
    if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(pixelSize))) {
        std::fprintf(stderr, "fontgen: the font has no size %i\n", pixelSize);
        return false;
    }

    atlas->pageWidth = pageWidth;
    atlas->pageHeight = pageHeight;
    atlas->lineHeight = static_cast<int>((face->size->metrics.height + 63) >> 6);
    atlas->baseline = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    atlas->glyphs.clear();
    atlas->kerning.clear();
    atlas->pixels.assign(size_t(pageWidth) * pageHeight * 4, 0);
    // White everywhere, so filtering at a glyph's edge blends no dark colour in.
    for (size_t i = 0; i < atlas->pixels.size(); i += 4)
        atlas->pixels[i] = atlas->pixels[i + 1] = atlas->pixels[i + 2] = 255;

    int penX = 1;
    int penY = 1;
    for (int code = 0x20; code <= 0xFF; ++code) {
        const uint16_t unicode = ToUnicode(converter, static_cast<uint8_t>(code));
        if (unicode < 0x20 || (unicode >= 0x7F && unicode < 0xA0))
            continue;
        const FT_UInt index = FT_Get_Char_Index(face.get(), unicode);
        if (index == 0 || FT_Load_Glyph(face.get(), index, FT_LOAD_DEFAULT) ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
            continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        AtlasGlyph glyph;
        glyph.code = static_cast<uint8_t>(code);
        glyph.unicode = unicode;
        glyph.width = static_cast<int>(bitmap.width);
        glyph.height = atlas->lineHeight;
        glyph.xOffset = slot->bitmap_left;
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (penX + glyph.width + 1 > pageWidth) {
            penX = 1;
            penY += atlas->lineHeight + 1;
        }
        if (penY + glyph.height + 1 > pageHeight) {
            std::fprintf(stderr, "fontgen: the glyphs of %s at %i pixels do not fit %i x %i\n", codePage.c_str(),
                         pixelSize, pageWidth, pageHeight);
            return false;
        }
        glyph.x = penX;
        glyph.y = penY;
        const int top = atlas->baseline - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const int y = top + static_cast<int>(row);
            if (y < 0 || y >= glyph.height)
                continue;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const uint8_t coverage = bitmap.buffer[row * bitmap.pitch + column];
                atlas->pixels[(size_t(penY + y) * pageWidth + penX + column) * 4 + 3] = coverage;
            }
        }
        penX += glyph.width + 1;
        atlas->glyphs.push_back(glyph);
    }

    if (FT_HAS_KERNING(face.get())) {
        for (const AtlasGlyph& first : atlas->glyphs) {
            for (const AtlasGlyph& second : atlas->glyphs) {
                FT_Vector delta{};
                if (FT_Get_Kerning(face.get(), FT_Get_Char_Index(face.get(), first.unicode),
                                   FT_Get_Char_Index(face.get(), second.unicode), FT_KERNING_DEFAULT, &delta))
                    continue;
                const int amount = static_cast<int>(delta.x >= 0 ? (delta.x + 32) >> 6 : -((-delta.x + 32) >> 6));
                if (amount != 0)
                    atlas->kerning.push_back({first.code, second.code, amount});
            }
        }
    }
    return true;
}
