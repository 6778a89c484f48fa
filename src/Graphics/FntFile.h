// The bitmap font file ("fnt0"): a 32-byte header, glyph records, kerning
// pairs and the page image, little-endian. A font file is outside input: the
// reader checks every count, rectangle and the image size against the data and
// the page before anything is used, and refuses the whole file otherwise.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FntGlyphRecord {
    uint8_t code; // in the system's ANSI code page (format 1 is converted)
    int32_t xOffset, yOffset;
    int32_t x, y, width, height;
    int32_t advance;
};

struct FntKerningPair {
    uint8_t first, second;
    int32_t amount;
};

struct FntFile {
    int32_t format = 0;
    int32_t lineHeight = 0;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    std::vector<FntGlyphRecord> glyphs;
    std::vector<FntKerningPair> kerning;
    // Into the data handed to ParseFntFile.
    const BYTE* image = nullptr;
    uint32_t imageSize = 0;
};

// False, with the reason in error, for data that is short, not "fnt0", or
// whose records do not fit the data or the page.
bool ParseFntFile(const BYTE* data, size_t size, FntFile* file, std::string* error);
