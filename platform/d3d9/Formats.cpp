#include "Formats.h"

namespace qmd3d9 {
namespace {

constexpr GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, ONE = GL_ONE, ZERO = GL_ZERO;

// Byte orders: Direct3D names components from the most significant bit of a
// little-endian word, so A8R8G8B8 is B,G,R,A in memory (GL_BGRA bytes).
const FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {R, G, B, A}, 4, false, false, true, false},
    {D3DFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {R, G, B, ONE}, 4, false, false, true, false},
    {D3DFMT_R8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, {R, G, B, ONE}, 3, false, false, false, false},
    {D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {R, G, B, ONE}, 2, false, false, true, false},
    {D3DFMT_X1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {R, G, B, ONE}, 2, false, false, true, false},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {R, G, B, A}, 2, false, false, true, false},
    {D3DFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {R, G, B, A}, 2, false, false, true, false},
    {D3DFMT_X4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {R, G, B, ONE}, 2, false, false, true, false},
    {D3DFMT_R3G3B2, GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, {R, G, B, ONE}, 1, false, false, false, false},
    {D3DFMT_A8R3G3B2, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {R, G, B, A}, 2, false, false, false, true},
    {D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {ZERO, ZERO, ZERO, R}, 1, false, false, false, false},
    {D3DFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {R, R, R, ONE}, 1, false, false, false, false},
    {D3DFMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {R, R, R, G}, 2, false, false, false, false},
    {D3DFMT_V8U8, GL_RG8_SNORM, GL_RG, GL_BYTE, {R, G, ONE, ONE}, 2, false, false, false, false},
    {D3DFMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, {R, G, B, A}, 8, true, false, false, false},
    {D3DFMT_DXT2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {R, G, B, A}, 16, true, false, false, false},
    {D3DFMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {R, G, B, A}, 16, true, false, false, false},
    {D3DFMT_DXT4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {R, G, B, A}, 16, true, false, false, false},
    {D3DFMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {R, G, B, A}, 16, true, false, false, false},
    {D3DFMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, {R, ONE, ONE, ONE}, 2, false, false, true, false},
    {D3DFMT_G16R16F, GL_RG16F, GL_RG, GL_HALF_FLOAT, {R, G, ONE, ONE}, 4, false, false, true, false},
    {D3DFMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, {R, G, B, A}, 8, false, false, true, false},
    {D3DFMT_R32F, GL_R32F, GL_RED, GL_FLOAT, {R, ONE, ONE, ONE}, 4, false, false, true, false},
    {D3DFMT_D16,
     GL_DEPTH_COMPONENT16,
     GL_DEPTH_COMPONENT,
     GL_UNSIGNED_SHORT,
     {R, G, B, A},
     2,
     false,
     true,
     false,
     false},
    {D3DFMT_D16_LOCKABLE,
     GL_DEPTH_COMPONENT16,
     GL_DEPTH_COMPONENT,
     GL_UNSIGNED_SHORT,
     {R, G, B, A},
     2,
     false,
     true,
     false,
     false},
    {D3DFMT_D24S8,
     GL_DEPTH24_STENCIL8,
     GL_DEPTH_STENCIL,
     GL_UNSIGNED_INT_24_8,
     {R, G, B, A},
     4,
     false,
     true,
     false,
     false},
    {D3DFMT_D24X8,
     GL_DEPTH24_STENCIL8,
     GL_DEPTH_STENCIL,
     GL_UNSIGNED_INT_24_8,
     {R, G, B, A},
     4,
     false,
     true,
     false,
     false},
    {D3DFMT_D32, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, {R, G, B, A}, 4, false, true, false, false},
};

int Expand(unsigned value, int bits) { return static_cast<int>(value * 255 / ((1u << bits) - 1)); }

} // namespace

const FormatInfo* FindFormat(D3DFORMAT format)
{
    for (const FormatInfo& info : kFormats)
        if (info.format == format)
            return &info;
    return nullptr;
}

UINT FormatPitch(const FormatInfo& info, UINT width)
{
    if (info.compressed)
        return ((width + 3) / 4) * info.bytesPerBlock;
    return width * info.bytesPerBlock;
}

UINT FormatRows(const FormatInfo& info, UINT height) { return info.compressed ? (height + 3) / 4 : height; }

size_t FormatLevelSize(const FormatInfo& info, UINT width, UINT height)
{
    return static_cast<size_t>(FormatPitch(info, width)) * FormatRows(info, height);
}

void ConvertToBGRA8(const FormatInfo& info, const BYTE* source, UINT width, UINT height, BYTE* destination)
{
    const size_t pixels = static_cast<size_t>(width) * height;
    if (info.format != D3DFMT_A8R3G3B2)
        return;
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned value = source[i * 2] | (source[i * 2 + 1] << 8);
        destination[i * 4 + 0] = static_cast<BYTE>(Expand(value & 0x3, 2));
        destination[i * 4 + 1] = static_cast<BYTE>(Expand((value >> 2) & 0x7, 3));
        destination[i * 4 + 2] = static_cast<BYTE>(Expand((value >> 5) & 0x7, 3));
        destination[i * 4 + 3] = static_cast<BYTE>(value >> 8);
    }
}

} // namespace qmd3d9
