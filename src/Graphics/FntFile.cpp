#include "Graphics/FntFile.h"

#include <cstring>

namespace {

constexpr size_t kHeaderSize = 32;
constexpr size_t kGlyphSize = 32;
constexpr size_t kKerningSize = 8;
// Larger pages than any device takes are refused before any arithmetic on them.
constexpr int32_t kMaxTextureSize = 16384;

int32_t Read32(const BYTE* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return static_cast<int32_t>(value);
}

uint16_t Read16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A UTF-16 code unit as one byte of the system's ANSI code page.
uint8_t WideToAnsi(uint16_t code)
{
    const WCHAR wide = code;
    char ansi = 0;
    WideCharToMultiByte(CP_ACP, 0, &wide, 1, &ansi, 1, nullptr, nullptr);
    return static_cast<uint8_t>(ansi);
}

// Format 1 stores UTF-16 codes; other files the 8-bit codes, widened in the
// kerning table, which must stay the same 8-bit codes.
uint8_t CodeToByte(uint16_t code, int32_t format)
{
    return format == 1 ? WideToAnsi(code) : static_cast<uint8_t>(code);
}

bool Fail(std::string* error, const char* reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

bool ParseFntFile(const BYTE* data, size_t size, FntFile* file, std::string* error)
{
    if (!data || size < kHeaderSize)
        return Fail(error, "shorter than its header");
    if (std::memcmp(data, "fnt0", 4) != 0)
        return Fail(error, "no \"fnt0\" mark");
    const char digit = static_cast<char>(data[4]);
    file->format = digit >= '0' && digit <= '9' ? digit - '0' : 0;
    file->lineHeight = Read32(data + 8);
    file->textureWidth = Read32(data + 12);
    file->textureHeight = Read32(data + 16);
    const uint32_t imageSize = static_cast<uint32_t>(Read32(data + 20));
    const uint32_t glyphCount = static_cast<uint32_t>(Read32(data + 24));
    const uint32_t kerningCount = static_cast<uint32_t>(Read32(data + 28));
    if (file->textureWidth <= 0 || file->textureHeight <= 0 || file->textureWidth > kMaxTextureSize ||
        file->textureHeight > kMaxTextureSize)
        return Fail(error, "bad page size");
    if (file->lineHeight < 0 || file->lineHeight > kMaxTextureSize)
        return Fail(error, "bad line height");

    // 64-bit sums cannot wrap for 32-bit counts.
    const uint64_t needed =
        kHeaderSize + uint64_t(glyphCount) * kGlyphSize + uint64_t(kerningCount) * kKerningSize + imageSize;
    if (needed > size)
        return Fail(error, "records or image beyond the end of the data");
    if (imageSize == 0)
        return Fail(error, "no page image");

    const BYTE* p = data + kHeaderSize;
    file->glyphs.clear();
    file->glyphs.reserve(glyphCount);
    for (uint32_t i = 0; i < glyphCount; ++i, p += kGlyphSize) {
        FntGlyphRecord glyph;
        glyph.code = file->format == 1 ? WideToAnsi(Read16(p)) : p[0];
        glyph.xOffset = Read32(p + 4);
        glyph.yOffset = Read32(p + 8);
        glyph.x = Read32(p + 12);
        glyph.y = Read32(p + 16);
        glyph.width = Read32(p + 20);
        glyph.height = Read32(p + 24);
        glyph.advance = Read32(p + 28);
        if (glyph.x < 0 || glyph.y < 0 || glyph.width < 0 || glyph.height < 0 ||
            int64_t(glyph.x) + glyph.width > file->textureWidth ||
            int64_t(glyph.y) + glyph.height > file->textureHeight)
            return Fail(error, "glyph cell outside the page");
        if (glyph.xOffset < -kMaxTextureSize || glyph.xOffset > kMaxTextureSize || glyph.yOffset < -kMaxTextureSize ||
            glyph.yOffset > kMaxTextureSize || glyph.advance < -kMaxTextureSize || glyph.advance > kMaxTextureSize)
            return Fail(error, "glyph offsets out of range");
        file->glyphs.push_back(glyph);
    }
    file->kerning.clear();
    file->kerning.reserve(kerningCount);
    for (uint32_t i = 0; i < kerningCount; ++i, p += kKerningSize) {
        const int32_t amount = Read32(p + 4);
        if (amount < -kMaxTextureSize || amount > kMaxTextureSize)
            return Fail(error, "kerning amount out of range");
        file->kerning.push_back({CodeToByte(Read16(p), file->format), CodeToByte(Read16(p + 2), file->format), amount});
    }
    file->image = p;
    file->imageSize = imageSize;
    return true;
}
