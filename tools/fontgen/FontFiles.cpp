#include "FontFiles.h"

#include <cstdio>

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, int64_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    Put16(out, bits & 0xFFFF);
    Put16(out, bits >> 16);
}

} // namespace

std::vector<uint8_t> EncodeTga(const GlyphAtlas& atlas)
{
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(out, static_cast<uint32_t>(atlas.pageWidth));
    Put16(out, static_cast<uint32_t>(atlas.pageHeight));
    out.push_back(32);
    out.push_back(0x28); // 8 alpha bits, first row at the top
    out.insert(out.end(), atlas.pixels.begin(), atlas.pixels.end());
    return out;
}

std::vector<uint8_t> EncodeFnt(const GlyphAtlas& atlas)
{
    const std::vector<uint8_t> image = EncodeTga(atlas);
    std::vector<uint8_t> out = {'f', 'n', 't', '0', '0', 0, 0, 0};
    Put32(out, atlas.lineHeight);
    Put32(out, atlas.pageWidth);
    Put32(out, atlas.pageHeight);
    Put32(out, static_cast<int64_t>(image.size()));
    Put32(out, static_cast<int64_t>(atlas.glyphs.size()));
    Put32(out, static_cast<int64_t>(atlas.kerning.size()));
    for (const AtlasGlyph& glyph : atlas.glyphs) {
        Put32(out, glyph.code);
        Put32(out, glyph.xOffset);
        Put32(out, glyph.yOffset);
        Put32(out, glyph.x);
        Put32(out, glyph.y);
        Put32(out, glyph.width);
        Put32(out, glyph.height);
        Put32(out, glyph.advance);
    }
    for (const AtlasKerning& pair : atlas.kerning) {
        Put16(out, pair.first);
        Put16(out, pair.second);
        Put32(out, pair.amount);
    }
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

std::string EncodeDescriptor(const GlyphAtlas& atlas, const std::string& pageFile)
{
    // The reader takes 6 off the base and 7 off every y offset, so the
    // descriptor carries them on top of the page's true values.
    std::string text;
    char line[256];
    std::snprintf(line, sizeof(line), "info face=\"DejaVu Sans\" size=%d charset=\"\" unicode=0\n", atlas.lineHeight);
    text += line;
    std::snprintf(line, sizeof(line), "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1\n", atlas.lineHeight,
                  atlas.baseline + 6, atlas.pageWidth, atlas.pageHeight);
    text += line;
    std::snprintf(line, sizeof(line), "page id=0 file=\"%s\"\n", pageFile.c_str());
    text += line;
    std::snprintf(line, sizeof(line), "chars count=%zu\n", atlas.glyphs.size());
    text += line;
    for (const AtlasGlyph& glyph : atlas.glyphs) {
        std::snprintf(line, sizeof(line),
                      "char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=0\n", glyph.code,
                      glyph.x, glyph.y, glyph.width, glyph.height, glyph.xOffset, glyph.yOffset + 7, glyph.advance);
        text += line;
    }
    std::snprintf(line, sizeof(line), "kernings count=%zu\n", atlas.kerning.size());
    text += line;
    for (const AtlasKerning& pair : atlas.kerning) {
        std::snprintf(line, sizeof(line), "kerning first=%d second=%d amount=%d\n", pair.first, pair.second,
                      pair.amount);
        text += line;
    }
    return text;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}
