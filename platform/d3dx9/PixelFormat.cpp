#include "PixelFormat.h"

#include <stb_dxt.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QmDx {
namespace {

float HalfToFloat(WORD half)
{
    const int exponent = (half >> 10) & 0x1F;
    const int mantissa = half & 0x3FF;
    float value;
    if (exponent == 0)
        value = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
    return (half & 0x8000) ? -value : value;
}

WORD FloatToHalf(float value)
{
    WORD sign = std::signbit(value) ? 0x8000 : 0;
    value = std::fabs(value);
    if (!(value < 65520.0f))
        return static_cast<WORD>(sign | (std::isnan(value) ? 0x7E00 : 0x7C00));
    if (value < std::ldexp(1.0f, -14))
        return static_cast<WORD>(sign | static_cast<WORD>(std::lround(value * std::ldexp(1.0f, 24))));
    int exponent;
    const float fraction = std::frexp(value, &exponent); // value = fraction * 2^exponent, fraction in [0.5, 1)
    long mantissa = std::lround((fraction * 2.0f - 1.0f) * 1024.0f);
    if (mantissa == 1024) {
        mantissa = 0;
        ++exponent;
    }
    return static_cast<WORD>(sign | ((exponent + 14) << 10) | mantissa);
}

BYTE ToByte(float value) { return static_cast<BYTE>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

// Expands an n-bit channel to 8 bits.
BYTE Expand(DWORD value, int bits)
{
    const DWORD max = (1u << bits) - 1;
    return static_cast<BYTE>((value * 255 + max / 2) / max);
}

DWORD Reduce(BYTE value, int bits)
{
    const DWORD max = (1u << bits) - 1;
    return (value * max + 127) / 255;
}

void Color565(WORD c, BYTE out[4])
{
    out[0] = Expand(c & 0x1F, 5);
    out[1] = Expand((c >> 5) & 0x3F, 6);
    out[2] = Expand(c >> 11, 5);
    out[3] = 255;
}

// One DXT colour block into 16 BGRA texels.
void DecodeColorBlock(const BYTE* block, bool allowTransparent, BYTE texels[16][4])
{
    const WORD c0 = static_cast<WORD>(block[0] | block[1] << 8);
    const WORD c1 = static_cast<WORD>(block[2] | block[3] << 8);
    BYTE palette[4][4];
    Color565(c0, palette[0]);
    Color565(c1, palette[1]);
    for (int ch = 0; ch < 3; ++ch) {
        if (c0 > c1 || !allowTransparent) {
            palette[2][ch] = static_cast<BYTE>((2 * palette[0][ch] + palette[1][ch] + 1) / 3);
            palette[3][ch] = static_cast<BYTE>((palette[0][ch] + 2 * palette[1][ch] + 1) / 3);
        } else {
            palette[2][ch] = static_cast<BYTE>((palette[0][ch] + palette[1][ch]) / 2);
            palette[3][ch] = 0;
        }
    }
    palette[2][3] = 255;
    palette[3][3] = (c0 > c1 || !allowTransparent) ? 255 : 0;
    const DWORD bits = block[4] | block[5] << 8 | block[6] << 16 | static_cast<DWORD>(block[7]) << 24;
    for (int i = 0; i < 16; ++i)
        std::memcpy(texels[i], palette[(bits >> (2 * i)) & 3], 4);
}

void DecodeAlphaBlock(const BYTE* block, BYTE texels[16][4])
{
    BYTE alpha[8] = {block[0], block[1]};
    for (int i = 2; i < 8; ++i) {
        if (alpha[0] > alpha[1])
            alpha[i] = static_cast<BYTE>(((8 - i) * alpha[0] + (i - 1) * alpha[1] + 3) / 7);
        else if (i < 6)
            alpha[i] = static_cast<BYTE>(((6 - i) * alpha[0] + (i - 1) * alpha[1] + 2) / 5);
        else
            alpha[i] = i == 6 ? 0 : 255;
    }
    unsigned long long bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= static_cast<unsigned long long>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        texels[i][3] = alpha[(bits >> (3 * i)) & 7];
}

void DecodeBlock(D3DFORMAT format, const BYTE* block, BYTE texels[16][4])
{
    if (format == D3DFMT_DXT1) {
        DecodeColorBlock(block, true, texels);
        return;
    }
    DecodeColorBlock(block + 8, false, texels);
    if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
        for (int i = 0; i < 16; ++i)
            texels[i][3] = Expand((block[i / 2] >> (4 * (i & 1))) & 0xF, 4);
    } else {
        DecodeAlphaBlock(block, texels);
    }
}

void EncodeBlock(D3DFORMAT format, BYTE texels[16][4], BYTE* block)
{
    BYTE rgba[16 * 4];
    for (int i = 0; i < 16; ++i) {
        rgba[4 * i + 0] = texels[i][2];
        rgba[4 * i + 1] = texels[i][1];
        rgba[4 * i + 2] = texels[i][0];
        rgba[4 * i + 3] = texels[i][3];
    }
    if (format == D3DFMT_DXT1) {
        stb_compress_dxt_block(block, rgba, 0, STB_DXT_HIGHQUAL);
    } else if (format == D3DFMT_DXT4 || format == D3DFMT_DXT5) {
        stb_compress_dxt_block(block, rgba, 1, STB_DXT_HIGHQUAL);
    } else {
        std::memset(block, 0, 8);
        for (int i = 0; i < 16; ++i)
            block[i / 2] = static_cast<BYTE>(block[i / 2] | Reduce(texels[i][3], 4) << (4 * (i & 1)));
        stb_compress_dxt_block(block + 8, rgba, 0, STB_DXT_HIGHQUAL);
    }
}

// Texel codecs of the uncompressed formats: BGRA in, BGRA out.
void DecodeTexel(D3DFORMAT format, const BYTE* p, BYTE* out)
{
    auto word = [&](int i) { return static_cast<DWORD>(p[2 * i] | p[2 * i + 1] << 8); };
    auto f32 = [&](int i) {
        float f;
        std::memcpy(&f, p + 4 * i, 4);
        return f;
    };
    auto set = [&](BYTE b, BYTE g, BYTE r, BYTE a) {
        out[0] = b;
        out[1] = g;
        out[2] = r;
        out[3] = a;
    };
    switch (format) {
    case D3DFMT_A8R8G8B8:
        set(p[0], p[1], p[2], p[3]);
        break;
    case D3DFMT_X8R8G8B8:
        set(p[0], p[1], p[2], 255);
        break;
    case D3DFMT_A8B8G8R8:
        set(p[2], p[1], p[0], p[3]);
        break;
    case D3DFMT_X8B8G8R8:
        set(p[2], p[1], p[0], 255);
        break;
    case D3DFMT_R8G8B8:
        set(p[0], p[1], p[2], 255);
        break;
    case D3DFMT_R5G6B5: {
        const DWORD v = word(0);
        set(Expand(v & 0x1F, 5), Expand((v >> 5) & 0x3F, 6), Expand(v >> 11, 5), 255);
        break;
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        const DWORD v = word(0);
        set(Expand(v & 0x1F, 5), Expand((v >> 5) & 0x1F, 5), Expand((v >> 10) & 0x1F, 5),
            format == D3DFMT_X1R5G5B5 || (v & 0x8000) ? 255 : 0);
        break;
    }
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A4R4G4B4: {
        const DWORD v = word(0);
        set(Expand(v & 0xF, 4), Expand((v >> 4) & 0xF, 4), Expand((v >> 8) & 0xF, 4),
            format == D3DFMT_X4R4G4B4 ? 255 : Expand(v >> 12, 4));
        break;
    }
    case D3DFMT_R3G3B2:
        set(Expand(p[0] & 3, 2), Expand((p[0] >> 2) & 7, 3), Expand(p[0] >> 5, 3), 255);
        break;
    case D3DFMT_A8R3G3B2:
        set(Expand(p[0] & 3, 2), Expand((p[0] >> 2) & 7, 3), Expand(p[0] >> 5, 3), p[1]);
        break;
    case D3DFMT_A8:
        set(0, 0, 0, p[0]);
        break;
    case D3DFMT_L8:
        set(p[0], p[0], p[0], 255);
        break;
    case D3DFMT_A8L8:
        set(p[0], p[0], p[0], p[1]);
        break;
    case D3DFMT_L16: {
        const BYTE l = static_cast<BYTE>(word(0) >> 8);
        set(l, l, l, 255);
        break;
    }
    case D3DFMT_V8U8:
        set(0, static_cast<BYTE>(p[1] ^ 0x80), static_cast<BYTE>(p[0] ^ 0x80), 255);
        break;
    case D3DFMT_G16R16:
        set(0, static_cast<BYTE>(word(1) >> 8), static_cast<BYTE>(word(0) >> 8), 255);
        break;
    case D3DFMT_A16B16G16R16:
        set(static_cast<BYTE>(word(2) >> 8), static_cast<BYTE>(word(1) >> 8), static_cast<BYTE>(word(0) >> 8),
            static_cast<BYTE>(word(3) >> 8));
        break;
    case D3DFMT_R16F:
        set(0, 0, ToByte(HalfToFloat(static_cast<WORD>(word(0)))), 255);
        break;
    case D3DFMT_G16R16F:
        set(0, ToByte(HalfToFloat(static_cast<WORD>(word(1)))), ToByte(HalfToFloat(static_cast<WORD>(word(0)))), 255);
        break;
    case D3DFMT_A16B16G16R16F:
        set(ToByte(HalfToFloat(static_cast<WORD>(word(2)))), ToByte(HalfToFloat(static_cast<WORD>(word(1)))),
            ToByte(HalfToFloat(static_cast<WORD>(word(0)))), ToByte(HalfToFloat(static_cast<WORD>(word(3)))));
        break;
    case D3DFMT_R32F:
        set(0, 0, ToByte(f32(0)), 255);
        break;
    case D3DFMT_G32R32F:
        set(0, ToByte(f32(1)), ToByte(f32(0)), 255);
        break;
    case D3DFMT_A32B32G32R32F:
        set(ToByte(f32(2)), ToByte(f32(1)), ToByte(f32(0)), ToByte(f32(3)));
        break;
    default:
        set(0, 0, 0, 0);
        break;
    }
}

void EncodeTexel(D3DFORMAT format, const BYTE* in, BYTE* p)
{
    const BYTE b = in[0], g = in[1], r = in[2], a = in[3];
    auto putWord = [&](int i, DWORD v) {
        p[2 * i] = static_cast<BYTE>(v);
        p[2 * i + 1] = static_cast<BYTE>(v >> 8);
    };
    auto putFloat = [&](int i, float v) { std::memcpy(p + 4 * i, &v, 4); };
    auto luminance = [&]() { return static_cast<BYTE>((r * 77 + g * 150 + b * 29 + 128) >> 8); };
    switch (format) {
    case D3DFMT_A8R8G8B8:
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = a;
        break;
    case D3DFMT_X8R8G8B8:
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = 255;
        break;
    case D3DFMT_A8B8G8R8:
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
        break;
    case D3DFMT_X8B8G8R8:
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = 255;
        break;
    case D3DFMT_R8G8B8:
        p[0] = b;
        p[1] = g;
        p[2] = r;
        break;
    case D3DFMT_R5G6B5:
        putWord(0, Reduce(b, 5) | Reduce(g, 6) << 5 | Reduce(r, 5) << 11);
        break;
    case D3DFMT_X1R5G5B5:
        putWord(0, Reduce(b, 5) | Reduce(g, 5) << 5 | Reduce(r, 5) << 10 | 0x8000);
        break;
    case D3DFMT_A1R5G5B5:
        putWord(0, Reduce(b, 5) | Reduce(g, 5) << 5 | Reduce(r, 5) << 10 | (a >= 128 ? 0x8000 : 0));
        break;
    case D3DFMT_X4R4G4B4:
        putWord(0, Reduce(b, 4) | Reduce(g, 4) << 4 | Reduce(r, 4) << 8 | 0xF000);
        break;
    case D3DFMT_A4R4G4B4:
        putWord(0, Reduce(b, 4) | Reduce(g, 4) << 4 | Reduce(r, 4) << 8 | Reduce(a, 4) << 12);
        break;
    case D3DFMT_R3G3B2:
        p[0] = static_cast<BYTE>(Reduce(b, 2) | Reduce(g, 3) << 2 | Reduce(r, 3) << 5);
        break;
    case D3DFMT_A8R3G3B2:
        p[0] = static_cast<BYTE>(Reduce(b, 2) | Reduce(g, 3) << 2 | Reduce(r, 3) << 5);
        p[1] = a;
        break;
    case D3DFMT_A8:
        p[0] = a;
        break;
    case D3DFMT_L8:
        p[0] = luminance();
        break;
    case D3DFMT_A8L8:
        p[0] = luminance();
        p[1] = a;
        break;
    case D3DFMT_L16:
        putWord(0, luminance() * 257u);
        break;
    case D3DFMT_V8U8:
        p[0] = static_cast<BYTE>(r ^ 0x80);
        p[1] = static_cast<BYTE>(g ^ 0x80);
        break;
    case D3DFMT_G16R16:
        putWord(0, r * 257u);
        putWord(1, g * 257u);
        break;
    case D3DFMT_A16B16G16R16:
        putWord(0, r * 257u);
        putWord(1, g * 257u);
        putWord(2, b * 257u);
        putWord(3, a * 257u);
        break;
    case D3DFMT_R16F:
        putWord(0, FloatToHalf(r / 255.0f));
        break;
    case D3DFMT_G16R16F:
        putWord(0, FloatToHalf(r / 255.0f));
        putWord(1, FloatToHalf(g / 255.0f));
        break;
    case D3DFMT_A16B16G16R16F:
        putWord(0, FloatToHalf(r / 255.0f));
        putWord(1, FloatToHalf(g / 255.0f));
        putWord(2, FloatToHalf(b / 255.0f));
        putWord(3, FloatToHalf(a / 255.0f));
        break;
    case D3DFMT_R32F:
        putFloat(0, r / 255.0f);
        break;
    case D3DFMT_G32R32F:
        putFloat(0, r / 255.0f);
        putFloat(1, g / 255.0f);
        break;
    case D3DFMT_A32B32G32R32F:
        putFloat(0, r / 255.0f);
        putFloat(1, g / 255.0f);
        putFloat(2, b / 255.0f);
        putFloat(3, a / 255.0f);
        break;
    default:
        break;
    }
}

} // namespace

bool IsBlockCompressed(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

UINT FormatBits(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_DXT1:
        return 4;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_R3G3B2:
        return 8;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8L8:
    case D3DFMT_L16:
    case D3DFMT_V8U8:
    case D3DFMT_R16F:
        return 16;
    case D3DFMT_R8G8B8:
        return 24;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_G16R16:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
        return 32;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
        return 64;
    case D3DFMT_A32B32G32R32F:
        return 128;
    default:
        return 0;
    }
}

size_t RowBytes(D3DFORMAT format, UINT width)
{
    if (IsBlockCompressed(format))
        return static_cast<size_t>((width + 3) / 4) * (format == D3DFMT_DXT1 ? 8 : 16);
    return static_cast<size_t>(width) * FormatBits(format) / 8;
}

UINT RowCount(D3DFORMAT format, UINT height) { return IsBlockCompressed(format) ? (height + 3) / 4 : height; }

size_t SurfaceBytes(D3DFORMAT format, UINT width, UINT height)
{
    return RowBytes(format, width) * RowCount(format, height);
}

namespace {

// Calls visit(block's byte offset in the surface, its first x, its first y)
// for every 4x4 block of a block-compressed surface, row by row.
template <class Visit>
void ForEachBlock(D3DFORMAT format, UINT width, UINT height, size_t pitch, Visit visit)
{
    const size_t blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
    for (UINT by = 0; by < (height + 3) / 4; ++by)
        for (UINT bx = 0; bx < (width + 3) / 4; ++bx)
            visit(by * pitch + bx * blockBytes, bx * 4, by * 4);
}

// Calls visit(texel's byte offset in the surface, its byte offset in the
// BGRA image) for every texel of an uncompressed surface.
template <class Visit>
void ForEachTexel(D3DFORMAT format, UINT width, UINT height, size_t pitch, Visit visit)
{
    const UINT bytes = FormatBits(format) / 8;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            visit(y * pitch + x * bytes, (static_cast<size_t>(y) * width + x) * 4);
}

} // namespace

bool DecodeToBgra(D3DFORMAT format, const BYTE* source, size_t pitch, UINT width, UINT height, BYTE* bgra)
{
    if (FormatBits(format) == 0)
        return false;
    if (!IsBlockCompressed(format)) {
        ForEachTexel(format, width, height, pitch,
                     [&](size_t texel, size_t pixel) { DecodeTexel(format, source + texel, bgra + pixel); });
        return true;
    }
    ForEachBlock(format, width, height, pitch, [&](size_t block, UINT left, UINT top) {
        BYTE texels[16][4];
        DecodeBlock(format, source + block, texels);
        for (UINT i = 0; i < 16; ++i) {
            const UINT x = left + i % 4, y = top + i / 4;
            if (x < width && y < height)
                std::memcpy(bgra + (static_cast<size_t>(y) * width + x) * 4, texels[i], 4);
        }
    });
    return true;
}

bool EncodeFromBgra(D3DFORMAT format, const BYTE* bgra, UINT width, UINT height, BYTE* dest, size_t pitch)
{
    if (FormatBits(format) == 0)
        return false;
    if (!IsBlockCompressed(format)) {
        ForEachTexel(format, width, height, pitch,
                     [&](size_t texel, size_t pixel) { EncodeTexel(format, bgra + pixel, dest + texel); });
        return true;
    }
    ForEachBlock(format, width, height, pitch, [&](size_t block, UINT left, UINT top) {
        BYTE texels[16][4];
        for (UINT i = 0; i < 16; ++i) {
            // Texels past the edge repeat the last row and column.
            const UINT x = std::min(left + i % 4, width - 1), y = std::min(top + i / 4, height - 1);
            std::memcpy(texels[i], bgra + (static_cast<size_t>(y) * width + x) * 4, 4);
        }
        EncodeBlock(format, texels, dest + block);
    });
    return true;
}

} // namespace QmDx
