#include "Graphics/TextureColorCopy.h"

#include "Utils/Log.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr PixelLayout kLayouts[] = {
    {D3DFMT_R8G8B8, 3, {16, 8}, {8, 8}, {0, 8}, {0, 0}},
    {D3DFMT_A8R8G8B8, 4, {16, 8}, {8, 8}, {0, 8}, {24, 8}},
    {D3DFMT_X8R8G8B8, 4, {16, 8}, {8, 8}, {0, 8}, {24, 8}},
    {D3DFMT_R5G6B5, 2, {11, 5}, {5, 6}, {0, 5}, {0, 0}},
    {D3DFMT_X1R5G5B5, 2, {10, 5}, {5, 5}, {0, 5}, {15, 1}},
    {D3DFMT_A1R5G5B5, 2, {10, 5}, {5, 5}, {0, 5}, {15, 1}},
    {D3DFMT_A4R4G4B4, 2, {8, 4}, {4, 4}, {0, 4}, {12, 4}},
    {D3DFMT_X4R4G4B4, 2, {8, 4}, {4, 4}, {0, 4}, {12, 4}},
    {D3DFMT_A8R3G3B2, 2, {5, 3}, {2, 3}, {0, 2}, {8, 8}},
    // Blue of V8U8 reads 0 and is never written.
    {D3DFMT_V8U8, 2, {0, 8}, {8, 8}, {0, 0}, {0, 0}},
    {D3DFMT_L6V5U5, 2, {0, 5}, {5, 5}, {10, 6}, {0, 0}},
};

bool IsBlockCompressed(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

} // namespace

const PixelLayout* FindPixelLayout(D3DFORMAT format)
{
    for (const PixelLayout& layout : kLayouts)
        if (layout.format == format)
            return &layout;
    return nullptr;
}

float ReadPixelField(DWORD pixel, PixelField field)
{
    if (field.bits == 0)
        return 0;
    const DWORD maximum = (1u << field.bits) - 1;
    return static_cast<float>((pixel >> field.shift) & maximum) / static_cast<float>(maximum);
}

DWORD WritePixelField(DWORD pixel, PixelField field, float value)
{
    if (field.bits == 0)
        return pixel;
    const DWORD maximum = (1u << field.bits) - 1;
    const float clamped = std::clamp(value, 0.0f, 1.0f);
    const DWORD stored = static_cast<DWORD>(static_cast<float>(maximum) * clamped);
    return (pixel & ~(maximum << field.shift)) | (stored << field.shift);
}

DWORD LoadPixel(const BYTE* p, UINT bytes)
{
    DWORD pixel = 0;
    for (UINT i = 0; i < bytes; ++i)
        pixel |= static_cast<DWORD>(p[i]) << (8 * i);
    return pixel;
}

void StorePixel(BYTE* p, UINT bytes, DWORD pixel)
{
    for (UINT i = 0; i < bytes; ++i)
        p[i] = static_cast<BYTE>(pixel >> (8 * i));
}

void ReadPixelColor(const BYTE* row, D3DFORMAT format, UINT j, PixelColor& color)
{
    const PixelLayout* layout = FindPixelLayout(format);
    if (!layout)
        return;
    const DWORD pixel = LoadPixel(row + j * layout->bytes, layout->bytes);
    color.r = ReadPixelField(pixel, layout->red);
    color.g = ReadPixelField(pixel, layout->green);
    color.b = ReadPixelField(pixel, layout->blue);
}

void WritePixelColor(BYTE* row, D3DFORMAT format, UINT j, const PixelColor& color)
{
    const PixelLayout* layout = FindPixelLayout(format);
    if (!layout)
        return;
    BYTE* p = row + j * layout->bytes;
    DWORD pixel = LoadPixel(p, layout->bytes);
    pixel = WritePixelField(pixel, layout->red, color.r);
    pixel = WritePixelField(pixel, layout->green, color.g);
    pixel = WritePixelField(pixel, layout->blue, color.b);
    StorePixel(p, layout->bytes, pixel);
}

bool CopyTextureColors(IDirect3DTexture9* destination, IDirect3DTexture9* source)
{
    D3DSURFACE_DESC sourceDesc;
    if (FAILED(source->GetLevelDesc(0, &sourceDesc)))
        return false;
    if (IsBlockCompressed(sourceDesc.Format)) {
        LogPrintf(&MainLog, "FAILED to read info from DXT texture!\n");
        return false;
    }
    const DWORD destinationLevels = destination->GetLevelCount();
    const DWORD sourceLevels = source->GetLevelCount();
    bool ok = destinationLevels == sourceLevels;
    for (DWORD level = 0; level < std::min(destinationLevels, sourceLevels); ++level) {
        D3DSURFACE_DESC destinationDesc;
        if (FAILED(destination->GetLevelDesc(level, &destinationDesc)) ||
            FAILED(source->GetLevelDesc(level, &sourceDesc))) {
            ok = false;
            continue;
        }
        if (destinationDesc.Width != sourceDesc.Width || destinationDesc.Height != sourceDesc.Height)
            ok = false;
        D3DLOCKED_RECT from, to;
        if (FAILED(destination->LockRect(level, &to, nullptr, 0))) {
            LogPrintf(&MainLog, "FAILED to lock destination texture!\n");
            ok = false;
            continue;
        }
        if (FAILED(source->LockRect(level, &from, nullptr, D3DLOCK_READONLY))) {
            LogPrintf(&MainLog, "FAILED to lock source texture!\n");
            destination->UnlockRect(level);
            ok = false;
            continue;
        }
        const UINT width = std::min(destinationDesc.Width, sourceDesc.Width);
        const UINT height = std::min(destinationDesc.Height, sourceDesc.Height);
        for (UINT y = 0; y < height; ++y) {
            const BYTE* sourceRow = static_cast<const BYTE*>(from.pBits) + y * from.Pitch;
            BYTE* destinationRow = static_cast<BYTE*>(to.pBits) + y * to.Pitch;
            for (UINT x = 0; x < width; ++x) {
                PixelColor color;
                ReadPixelColor(sourceRow, sourceDesc.Format, x, color);
                WritePixelColor(destinationRow, destinationDesc.Format, x, color);
            }
        }
        destination->UnlockRect(level);
        source->UnlockRect(level);
    }
    return ok;
}
