// Small FNT fonts made in the test: glyph records with solid white cells on a
// transparent page (a 32-bit TGA image), and kerning pairs.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace fntfixture {

struct Glyph {
    uint32_t code; // 8-bit code, or a UTF-16 unit for format 1
    int32_t xOffset, yOffset, x, y, width, height, advance;
};

struct Kerning {
    uint16_t first, second;
    int32_t amount;
};

inline void Put(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Cells of the glyphs are opaque white; the rest of the page is transparent.
inline std::vector<uint8_t> Tga(int width, int height, const std::vector<Glyph>& glyphs)
{
    std::vector<uint8_t> out = {0,
                                0,
                                2,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                static_cast<uint8_t>(width),
                                static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(height),
                                static_cast<uint8_t>(height >> 8),
                                32,
                                0x28};
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0);
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = pixels[i + 1] = pixels[i + 2] = 255;
    for (const Glyph& g : glyphs)
        for (int y = g.y; y < g.y + g.height && y < height; ++y)
            for (int x = g.x; x < g.x + g.width && x < width; ++x)
                pixels[(size_t(y) * width + x) * 4 + 3] = 255;
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

inline std::vector<uint8_t> Fnt(char format, int32_t lineHeight, int width, int height,
                                const std::vector<Glyph>& glyphs, const std::vector<Kerning>& kerning)
{
    const std::vector<uint8_t> image = Tga(width, height, glyphs);
    std::vector<uint8_t> out = {'f', 'n', 't', '0', static_cast<uint8_t>(format), 0, 0, 0};
    Put(out, uint32_t(lineHeight));
    Put(out, uint32_t(width));
    Put(out, uint32_t(height));
    Put(out, uint32_t(image.size()));
    Put(out, uint32_t(glyphs.size()));
    Put(out, uint32_t(kerning.size()));
    for (const Glyph& g : glyphs) {
        for (int32_t v : {int32_t(g.code), g.xOffset, g.yOffset, g.x, g.y, g.width, g.height, g.advance})
            Put(out, uint32_t(v));
    }
    for (const Kerning& k : kerning) {
        Put(out, uint32_t(k.first) | (uint32_t(k.second) << 16));
        Put(out, uint32_t(k.amount));
    }
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

// "A" 10 wide, "V" 12 wide, "x" 8 wide on a 64 x 32 page with line height 16;
// the pair A V kerns by -2.
inline std::vector<uint8_t> TestFont()
{
    return Fnt('0', 16, 64, 32,
               {{'A', 0, 0, 0, 0, 10, 16, 10}, {'V', 0, 0, 12, 0, 12, 16, 12}, {'x', 1, 2, 26, 0, 8, 14, 9}},
               {{'A', 'V', -2}});
}

} // namespace fntfixture
