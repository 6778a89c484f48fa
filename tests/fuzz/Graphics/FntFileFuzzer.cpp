// Random bitmap font files through the FNT reader: whatever the bytes, no read
// outside them, and an accepted file's glyphs lie inside its page. Each input
// is also read with the "fnt0" mark in place, so short runs get past it.
#include "Graphics/FntFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(const uint8_t* data, size_t size)
{
    FntFile file;
    std::string error;
    if (!ParseFntFile(data, size, &file, &error))
        return;
    for (const FntGlyphRecord& glyph : file.glyphs)
        if (int64_t(glyph.x) + glyph.width > file.textureWidth || int64_t(glyph.y) + glyph.height > file.textureHeight)
            std::abort();
    if (file.image < data || file.image + file.imageSize > data + size)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Check(data, size);
    if (size >= 4) {
        std::vector<uint8_t> marked(data, data + size);
        std::memcpy(marked.data(), "fnt0", 4);
        Check(marked.data(), marked.size());
    }
    return 0;
}
