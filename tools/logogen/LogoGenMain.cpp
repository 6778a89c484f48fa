// logogen FONT.ttf "PRODUCT NAME" OUTPUT.jpg
// logogen --icon SIZE OUTPUT.png
// Paints the logo of the loading screen (the product name over a night valley),
// or the program's icon (the valley alone, square).
#include "ValleyPainter.h"

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1200, kHeight = 600;

// Writes the text centred at the row baseline, with a soft dark shadow under it.
bool DrawTitle(RgbImage& image, const std::vector<unsigned char>& fontData, const std::string& text, float pixelHeight,
               int baseline)
{
    stbtt_fontinfo font;
    if (!stbtt_InitFont(&font, fontData.data(), stbtt_GetFontOffsetForIndex(fontData.data(), 0)))
        return false;
    const float scale = stbtt_ScaleForPixelHeight(&font, pixelHeight);
    float width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font, text[i], &advance, &bearing);
        width += advance * scale;
        if (i + 1 < text.size())
            width += scale * stbtt_GetCodepointKernAdvance(&font, text[i], text[i + 1]);
    }
    for (int pass = 0; pass < 2; ++pass) {
        float x = (image.width - width) * 0.5f;
        const int shift = pass == 0 ? 3 : 0;
        for (size_t i = 0; i < text.size(); ++i) {
            int w = 0, h = 0, xoff = 0, yoff = 0;
            unsigned char* glyph = stbtt_GetCodepointBitmap(&font, scale, scale, text[i], &w, &h, &xoff, &yoff);
            for (int gy = 0; gy < h; ++gy)
                for (int gx = 0; gx < w; ++gx) {
                    const float coverage = glyph[gy * w + gx] / 255.0f;
                    const int px = static_cast<int>(x) + xoff + gx + shift, py = baseline + yoff + gy + shift;
                    if (pass == 0)
                        image.Blend(px, py, 0, 0, 0, coverage * 0.7f);
                    else // the logo colour, lighter towards the top of the letters
                        image.Blend(px, py, 0.92f, 0.40f + 0.25f * (1.0f - gy / float(h)), 0.30f, coverage);
                }
            stbtt_FreeBitmap(glyph, nullptr);
            int advance = 0, bearing = 0;
            stbtt_GetCodepointHMetrics(&font, text[i], &advance, &bearing);
            x += advance * scale;
            if (i + 1 < text.size())
                x += scale * stbtt_GetCodepointKernAdvance(&font, text[i], text[i + 1]);
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: logogen FONT.ttf \"PRODUCT NAME\" OUTPUT.jpg | logogen --icon SIZE OUTPUT.png\n");
        return 2;
    }
    if (std::string(argv[1]) == "--icon") {
        const int size = std::atoi(argv[2]);
        if (size < 16 || size > 256) {
            std::fprintf(stderr, "logogen: the icon size must be 16 to 256\n");
            return 2;
        }
        RgbImage icon(size, size);
        PaintNightValley(icon);
        if (!stbi_write_png(argv[3], size, size, 3, icon.pixels.data(), size * 3)) {
            std::fprintf(stderr, "logogen: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<unsigned char> fontData((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (fontData.empty()) {
        std::fprintf(stderr, "logogen: cannot read the font %s\n", argv[1]);
        return 1;
    }
    RgbImage image(kWidth, kHeight);
    PaintNightValley(image);
    if (!DrawTitle(image, fontData, argv[2], kHeight * 0.16f, static_cast<int>(kHeight * 0.2f))) {
        std::fprintf(stderr, "logogen: %s is not a TrueType font\n", argv[1]);
        return 1;
    }
    FadeBorders(image, 0.08f);
    if (!stbi_write_jpg(argv[3], image.width, image.height, 3, image.pixels.data(), 92)) {
        std::fprintf(stderr, "logogen: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
