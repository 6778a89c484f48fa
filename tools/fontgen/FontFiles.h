// The two font files the engine reads: the FNT file (header, glyph records,
// kerning pairs and the page as a 32-bit TGA image) and the text descriptor
// ("<base>.fnt" with common and char lines) beside its page "<base>.tga".
#pragma once

#include "GlyphAtlas.h"

#include <cstdint>
#include <string>
#include <vector>

// The page as an uncompressed 32-bit TGA image, rows from the top.
std::vector<uint8_t> EncodeTga(const GlyphAtlas& atlas);
// 8-bit codes (format digit "0"); kerning codes are the 8-bit codes widened.
std::vector<uint8_t> EncodeFnt(const GlyphAtlas& atlas);
std::string EncodeDescriptor(const GlyphAtlas& atlas, const std::string& pageFile);

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
