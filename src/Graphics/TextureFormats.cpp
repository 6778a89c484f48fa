#include "Graphics/TextureFormats.h"

#include "Utils/Log.h"

#include <cstring>
#include <initializer_list>

FormatChannelMasks GetFormatChannelMasks(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return {32, 0xFF000000, 24, 0x00FF0000, 16, 0x0000FF00, 8, 0x000000FF, 0};
    case D3DFMT_R5G6B5:
        return {16, 0, 0, 0xF800, 11, 0x07E0, 5, 0x1F, 0};
    case D3DFMT_X1R5G5B5:
        return {16, 0, 0, 0x7C00, 10, 0x03E0, 5, 0x1F, 0};
    case D3DFMT_A4R4G4B4:
        return {16, 0xF000, 12, 0x0F00, 8, 0xF0, 4, 0x0F, 0};
    case D3DFMT_A8:
        return {8, 0xFF, 0, 0, 0, 0, 0, 0, 0};
    case D3DFMT_A8R3G3B2:
        return {16, 0xFF00, 8, 0xE0, 5, 0x1C, 2, 0x03, 0};
    default:
        return {};
    }
}

namespace {

D3DFORMAT FirstSupported(IDirect3DDevice9* device, std::initializer_list<D3DFORMAT> sixteenBit,
                         std::initializer_list<D3DFORMAT> others)
{
    if (!device)
        return D3DFMT_UNKNOWN;
    IDirect3D9* d3d = nullptr;
    if (FAILED(device->GetDirect3D(&d3d)) || !d3d)
        return D3DFMT_UNKNOWN;
    D3DDISPLAYMODE mode{};
    d3d->GetAdapterDisplayMode(0, &mode);
    const bool sixteen = mode.Format == D3DFMT_R5G6B5;
    D3DFORMAT chosen = D3DFMT_UNKNOWN;
    for (D3DFORMAT format : sixteen ? sixteenBit : others) {
        if (SUCCEEDED(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, 0, D3DRTYPE_TEXTURE, format))) {
            chosen = format;
            break;
        }
    }
    d3d->Release();
    return chosen;
}

} // namespace

D3DFORMAT ChooseAlphaFormat(IDirect3DDevice9* device)
{
    return FirstSupported(device, {D3DFMT_A4R4G4B4, D3DFMT_A8R3G3B2, D3DFMT_A8R8G8B8},
                          {D3DFMT_A8R8G8B8, D3DFMT_A8R3G3B2, D3DFMT_A4R4G4B4});
}

D3DFORMAT ChooseDiffuseAlphaFormat(IDirect3DDevice9* device)
{
    return FirstSupported(device, {D3DFMT_A4R4G4B4, D3DFMT_A8R3G3B2},
                          {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A8R3G3B2});
}

D3DFORMAT ChooseOpaqueFormat(IDirect3DDevice9* device)
{
    return FirstSupported(device, {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_R3G3B2},
                          {D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_R3G3B2});
}

D3DFORMAT ChooseLightMapFormat(IDirect3DDevice9* device)
{
    return FirstSupported(device, {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_R3G3B2},
                          {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8});
}

namespace {

template <typename Pixel>
void AlphaFromColourRow(BYTE* row, UINT width, const FormatChannelMasks& masks, bool twoLevel)
{
    for (UINT x = 0; x < width; ++x) {
        Pixel pixel;
        std::memcpy(&pixel, row + x * sizeof(Pixel), sizeof(Pixel));
        const DWORD value = pixel;
        const DWORD average =
            (((value & masks.redMask) >> masks.redShift) + ((value & masks.greenMask) >> masks.greenShift) +
             ((value & masks.blueMask) >> masks.blueShift)) /
            3;
        DWORD alpha;
        if (twoLevel)
            alpha = average < 5 ? 0 : masks.alphaMask;
        else
            alpha = (average << masks.alphaShift) & masks.alphaMask;
        pixel = static_cast<Pixel>((value & ~masks.alphaMask) | alpha);
        std::memcpy(row + x * sizeof(Pixel), &pixel, sizeof(Pixel));
    }
}

} // namespace

void MakeAlphaFromColour(IDirect3DTexture9* texture, bool twoLevel)
{
    for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc;
        if (FAILED(texture->GetLevelDesc(level, &desc)))
            continue;
        const FormatChannelMasks masks = GetFormatChannelMasks(desc.Format);
        if (masks.bitsPerPixel == 0) {
            LogPrintf(&MainLog, "Error in %s, line %u\n", __FILE__, __LINE__);
            return;
        }
        D3DLOCKED_RECT locked;
        if (FAILED(texture->LockRect(level, &locked, nullptr, 0))) {
            LogPrintf(&MainLog, "Error in %s, line %u\n", __FILE__, __LINE__);
            continue;
        }
        for (UINT y = 0; y < desc.Height; ++y) {
            BYTE* row = static_cast<BYTE*>(locked.pBits) + y * locked.Pitch;
            if (masks.bitsPerPixel == 32)
                AlphaFromColourRow<uint32_t>(row, desc.Width, masks, twoLevel);
            else if (masks.bitsPerPixel == 16)
                AlphaFromColourRow<uint16_t>(row, desc.Width, masks, twoLevel);
        }
        texture->UnlockRect(level);
    }
}

namespace {

constexpr UINT kDdsHeaderSize = 128;
constexpr UINT kHeightOffset = 12, kWidthOffset = 16, kMipCountOffset = 28, kFourCCOffset = 84;

DWORD ReadWord(const BYTE* data, UINT offset)
{
    DWORD value;
    std::memcpy(&value, data + offset, 4);
    return value;
}

void WriteWord(BYTE* data, UINT offset, DWORD value) { std::memcpy(data + offset, &value, 4); }

} // namespace

bool SkipDdsMipLevels(const BYTE* data, UINT length, int count, std::vector<BYTE>* replacement)
{
    replacement->clear();
    if (count <= 0 || length < kDdsHeaderSize || std::memcmp(data, "DDS ", 4) != 0 ||
        std::memcmp(data + kFourCCOffset, "DXT", 3) != 0)
        return false;
    const bool dxt1 = data[kFourCCOffset + 3] == '1';
    uint64_t height = ReadWord(data, kHeightOffset), width = ReadWord(data, kWidthOffset);
    DWORD levels = ReadWord(data, kMipCountOffset);
    uint64_t skipped = 0;
    for (int i = 0; i < count && levels > 1; ++i) {
        skipped += dxt1 ? height * width / 2 : height * width;
        height >>= 1;
        width >>= 1;
        --levels;
    }
    if (length <= skipped + kDdsHeaderSize)
        return false;
    replacement->assign(data, data + kDdsHeaderSize);
    replacement->insert(replacement->end(), data + kDdsHeaderSize + skipped, data + length);
    WriteWord(replacement->data(), kHeightOffset, static_cast<DWORD>(height));
    WriteWord(replacement->data(), kWidthOffset, static_cast<DWORD>(width));
    WriteWord(replacement->data(), kMipCountOffset, levels);
    return true;
}
