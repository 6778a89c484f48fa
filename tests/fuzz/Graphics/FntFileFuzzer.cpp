// Random bitmap font files through the FNT reader: whatever the bytes, no read
// outside them, and an accepted file's glyphs lie inside its page.
#include "Graphics/FntFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FntFile file;
    std::string error;
    if (!ParseFntFile(data, size, &file, &error))
        return 0;
    for (const FntGlyphRecord& glyph : file.glyphs)
        if (int64_t(glyph.x) + glyph.width > file.textureWidth || int64_t(glyph.y) + glyph.height > file.textureHeight)
            std::abort();
    if (file.image < data || file.image + file.imageSize > data + size)
        std::abort();
    return 0;
}
