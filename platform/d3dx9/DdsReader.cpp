// DDS files: DXT1-5, the uncompressed RGB, luminance, alpha and bump layouts,
// float formats by their FourCC code, mip chains and full cube maps.
#include "ImageData.h"
#include "PixelFormat.h"

#include <cstring>

namespace QmDx {
namespace {

constexpr DWORD kDdsMagic = 0x20534444; // "DDS "
constexpr DWORD kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCC = 0x4, kPfRgb = 0x40, kPfLuminance = 0x20000,
                kPfBumpDuDv = 0x80000;
constexpr DWORD kCaps2Cube = 0x200, kCaps2AllFaces = 0xFC00, kCaps2Volume = 0x200000;

struct PixelFormatHeader {
    DWORD size, flags, fourCC, bits, rMask, gMask, bMask, aMask;
};

DWORD Read32(const BYTE* p)
{
    return static_cast<DWORD>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<DWORD>(p[3]) << 24;
}

D3DFORMAT FormatOf(const PixelFormatHeader& pf)
{
    if (pf.flags & kPfFourCC) {
        switch (pf.fourCC) {
        case MAKEFOURCC('D', 'X', 'T', '1'):
            return D3DFMT_DXT1;
        case MAKEFOURCC('D', 'X', 'T', '2'):
            return D3DFMT_DXT2;
        case MAKEFOURCC('D', 'X', 'T', '3'):
            return D3DFMT_DXT3;
        case MAKEFOURCC('D', 'X', 'T', '4'):
            return D3DFMT_DXT4;
        case MAKEFOURCC('D', 'X', 'T', '5'):
            return D3DFMT_DXT5;
        case D3DFMT_A16B16G16R16:
        case D3DFMT_R16F:
        case D3DFMT_G16R16F:
        case D3DFMT_A16B16G16R16F:
        case D3DFMT_R32F:
        case D3DFMT_G32R32F:
        case D3DFMT_A32B32G32R32F:
            return static_cast<D3DFORMAT>(pf.fourCC);
        default:
            return D3DFMT_UNKNOWN;
        }
    }
    const bool alpha = (pf.flags & kPfAlphaPixels) && pf.aMask;
    auto masks = [&](DWORD r, DWORD g, DWORD b) { return pf.rMask == r && pf.gMask == g && pf.bMask == b; };
    if (pf.flags & kPfRgb) {
        switch (pf.bits) {
        case 32:
            if (masks(0xFF0000, 0xFF00, 0xFF))
                return alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
            if (masks(0xFF, 0xFF00, 0xFF0000))
                return alpha ? D3DFMT_A8B8G8R8 : D3DFMT_X8B8G8R8;
            if (masks(0xFFFF, 0xFFFF0000, 0))
                return D3DFMT_G16R16;
            break;
        case 24:
            if (masks(0xFF0000, 0xFF00, 0xFF))
                return D3DFMT_R8G8B8;
            break;
        case 16:
            if (masks(0xF800, 0x7E0, 0x1F))
                return D3DFMT_R5G6B5;
            if (masks(0x7C00, 0x3E0, 0x1F))
                return alpha ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
            if (masks(0xF00, 0xF0, 0xF))
                return alpha ? D3DFMT_A4R4G4B4 : D3DFMT_X4R4G4B4;
            if (masks(0xE0, 0x1C, 0x3) && alpha)
                return D3DFMT_A8R3G3B2;
            break;
        case 8:
            if (masks(0xE0, 0x1C, 0x3))
                return D3DFMT_R3G3B2;
            break;
        default:
            break;
        }
        return D3DFMT_UNKNOWN;
    }
    if (pf.flags & kPfLuminance) {
        if (pf.bits == 8)
            return D3DFMT_L8;
        if (pf.bits == 16)
            return alpha ? D3DFMT_A8L8 : D3DFMT_L16;
        return D3DFMT_UNKNOWN;
    }
    if ((pf.flags & kPfAlpha) && pf.bits == 8)
        return D3DFMT_A8;
    if ((pf.flags & kPfBumpDuDv) && pf.bits == 16)
        return D3DFMT_V8U8;
    return D3DFMT_UNKNOWN;
}

} // namespace

bool ReadDds(const BYTE* data, size_t size, ImageData& image, bool headerOnly, std::string& error)
{
    constexpr size_t kHeaderBytes = 4 + 124;
    if (size < kHeaderBytes || Read32(data) != kDdsMagic || Read32(data + 4) != 124) {
        error = "not a DDS file or its header is cut short";
        return false;
    }
    const BYTE* header = data + 4;
    const UINT height = Read32(header + 8);
    const UINT width = Read32(header + 12);
    const UINT mipCount = Read32(header + 24);
    const BYTE* p = header + 72;
    const PixelFormatHeader pf = {Read32(p),      Read32(p + 4),  Read32(p + 8),  Read32(p + 12),
                                  Read32(p + 16), Read32(p + 20), Read32(p + 24), Read32(p + 28)};
    const DWORD caps2 = Read32(header + 108);
    if (pf.flags & kPfFourCC && pf.fourCC == MAKEFOURCC('D', 'X', '1', '0')) {
        error = "DDS files with the extended header are not supported";
        return false;
    }
    if (caps2 & kCaps2Volume) {
        error = "volume textures are not supported";
        return false;
    }
    if (width == 0 || height == 0 || width > kMaxImageSize || height > kMaxImageSize) {
        error = "DDS image size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
        return false;
    }
    image.format = FormatOf(pf);
    if (image.format == D3DFMT_UNKNOWN) {
        error = "DDS pixel format is not supported";
        return false;
    }
    UINT fullChain = 1;
    while ((width >> fullChain) || (height >> fullChain))
        ++fullChain;
    if (mipCount > fullChain) {
        error = "DDS file claims " + std::to_string(mipCount) + " mip levels";
        return false;
    }
    image.width = width;
    image.height = height;
    image.levels = mipCount ? mipCount : 1;
    image.cube = (caps2 & kCaps2Cube) != 0;
    image.fileFormat = D3DXIFF_DDS;
    if (image.cube && ((caps2 & kCaps2AllFaces) != kCaps2AllFaces || width != height)) {
        error = "DDS cube map lacks faces or is not square";
        return false;
    }
    const UINT faces = image.cube ? 6 : 1;
    size_t needed = 0;
    for (UINT level = 0; level < image.levels; ++level)
        needed += SurfaceBytes(image.format, LevelSize(width, level), LevelSize(height, level));
    needed *= faces;
    if (size - kHeaderBytes < needed) {
        error = "DDS file is cut short: " + std::to_string(size - kHeaderBytes) + " bytes of pixels, " +
                std::to_string(needed) + " needed";
        return false;
    }
    if (headerOnly)
        return true;
    image.surfaces.clear();
    const BYTE* pixels = data + kHeaderBytes;
    for (UINT face = 0; face < faces; ++face) {
        for (UINT level = 0; level < image.levels; ++level) {
            const size_t bytes = SurfaceBytes(image.format, LevelSize(width, level), LevelSize(height, level));
            image.surfaces.emplace_back(pixels, pixels + bytes);
            pixels += bytes;
        }
    }
    return true;
}

} // namespace QmDx
