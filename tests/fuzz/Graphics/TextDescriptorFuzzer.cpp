// Random text descriptors through the descriptor font's reader: whatever the
// text, no crash, and every glyph it accepts lies inside the page. Each input
// is also read after a good common line, so its char lines have a page.
#include "Graphics/TextDescriptorFont.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(const std::string& text)
{
    CTextDescriptorFont::Metrics metrics;
    std::string error;
    if (!CTextDescriptorFont::ParseDescriptor(text.data(), text.size(), &metrics, &error))
        return;
    for (const CTextDescriptorFont::Glyph& glyph : metrics.glyphs)
        if (glyph.u < 0 || glyph.v < 0 || glyph.u + glyph.du > 1.0001f || glyph.v + glyph.dv > 1.0001f)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Check(text);
    Check("common lineHeight=32 base=26 scaleW=256 scaleH=256 pages=1\nchar id=" + text);
    return 0;
}
