// Writes the engine's bitmap fonts into a folder, rasterised from a TrueType
// font: "newfont.fnt" and "NewFont.fnt" (Western, code page 1252),
// "rusfont.fnt" (Cyrillic, code page 1251), "SmallFont.fnt" (the debug
// overlay's small Western font) and the text-descriptor font
// "DescriptorFont.fnt" with its page "DescriptorFont.tga".
#include "FontFiles.h"
#include "GlyphAtlas.h"

#include <cstdio>
#include <string>

namespace {

struct FontJob {
    const char* file;
    const char* codePage;
    int pixelSize;
    int pageSize;
};

// 26 pixels fill a 512 x 512 page with every glyph of either code page.
constexpr FontJob kFntFonts[] = {
    {"newfont.fnt", "CP1252", 26, 512},
    {"NewFont.fnt", "CP1252", 26, 512},
    {"rusfont.fnt", "CP1251", 26, 512},
    {"SmallFont.fnt", "CP1252", 13, 256},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontgen <TrueType font> <output folder>\n");
        return 2;
    }
    const std::string font = argv[1];
    const std::string folder = std::string(argv[2]) + "/";
    for (const FontJob& job : kFntFonts) {
        GlyphAtlas atlas;
        if (!BuildGlyphAtlas(font, job.codePage, job.pixelSize, job.pageSize, job.pageSize, &atlas))
            return 1;
        if (!WriteBytes(folder + job.file, EncodeFnt(atlas))) {
            std::fprintf(stderr, "fontgen: cannot write %s%s\n", folder.c_str(), job.file);
            return 1;
        }
    }
    GlyphAtlas atlas;
    if (!BuildGlyphAtlas(font, "CP1252", 16, 256, 256, &atlas))
        return 1;
    const std::string descriptor = EncodeDescriptor(atlas, "DescriptorFont.tga");
    if (!WriteBytes(folder + "DescriptorFont.tga", EncodeTga(atlas)) ||
        !WriteBytes(folder + "DescriptorFont.fnt", std::vector<uint8_t>(descriptor.begin(), descriptor.end()))) {
        std::fprintf(stderr, "fontgen: cannot write the descriptor font into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
