// Random text descriptors through the descriptor font's reader: whatever the
// text, no crash, and every glyph it accepts lies inside the page.
#include "Graphics/TextDescriptorFont.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CTextDescriptorFont::Metrics metrics;
    std::string error;
    if (!CTextDescriptorFont::ParseDescriptor(reinterpret_cast<const char*>(data), size, &metrics, &error))
        return 0;
    for (const CTextDescriptorFont::Glyph& glyph : metrics.glyphs)
        if (glyph.u < 0 || glyph.v < 0 || glyph.u + glyph.du > 1.0001f || glyph.v + glyph.dv > 1.0001f)
            std::abort();
    return 0;
}
