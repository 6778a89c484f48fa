#include "CombineDiffuseAndAlpha.h"

#include "Graphics/TextureFormats.h"
#include "Utils/Log.h"

#include <cstring>

namespace {

DWORD LoadWord(const BYTE* p, UINT bytes)
{
    DWORD value = 0;
    std::memcpy(&value, p, bytes);
    return value;
}

void StoreWord(BYTE* p, UINT bytes, DWORD value) { std::memcpy(p, &value, bytes); }

bool SameLayout(const FormatChannelMasks& a, const FormatChannelMasks& b)
{
    return a.bitsPerPixel == b.bitsPerPixel && a.alphaMask == b.alphaMask && a.redMask == b.redMask &&
           a.greenMask == b.greenMask && a.blueMask == b.blueMask;
}

DWORD ConvertChannel(DWORD pixel, DWORD fromMask, DWORD fromShift, DWORD toMask, DWORD toShift)
{
    const DWORD fromMaximum = fromMask >> fromShift;
    const DWORD toMaximum = toMask >> toShift;
    if (fromMaximum == 0 || toMaximum == 0)
        return 0;
    const float value = float((pixel & fromMask) >> fromShift) * (1.0f / float(fromMaximum)) * float(toMaximum);
    return (DWORD(value) << toShift) & toMask;
}

void CombineLevel(const D3DLOCKED_RECT& diffuse, const FormatChannelMasks& from, const D3DLOCKED_RECT& alpha,
                  const FormatChannelMasks& to, UINT width, UINT height)
{
    const UINT fromBytes = from.bitsPerPixel / 8, toBytes = to.bitsPerPixel / 8;
    const bool same = SameLayout(from, to);
    for (UINT y = 0; y < height; ++y) {
        const BYTE* fromRow = static_cast<const BYTE*>(diffuse.pBits) + INT(y) * diffuse.Pitch;
        BYTE* toRow = static_cast<BYTE*>(alpha.pBits) + INT(y) * alpha.Pitch;
        for (UINT x = 0; x < width; ++x) {
            const DWORD colour = LoadWord(fromRow + x * fromBytes, fromBytes);
            const DWORD kept = LoadWord(toRow + x * toBytes, toBytes) & to.alphaMask;
            DWORD result;
            if (same)
                result = kept | (colour & ~to.alphaMask);
            else
                result = kept | ConvertChannel(colour, from.redMask, from.redShift, to.redMask, to.redShift) |
                         ConvertChannel(colour, from.greenMask, from.greenShift, to.greenMask, to.greenShift) |
                         ConvertChannel(colour, from.blueMask, from.blueShift, to.blueMask, to.blueShift);
            StoreWord(toRow + x * toBytes, toBytes, result);
        }
    }
}

} // namespace

void CombineDiffuseAndAlpha(const std::string& diffuseName, const std::string& alphaName,
                            IDirect3DTexture9* alphaTexture, IDirect3DTexture9* diffuseTexture)
{
    if (!alphaTexture || !diffuseTexture)
        return;
    // Levels the alpha texture lacks cannot be combined.
    const DWORD levels = diffuseTexture->GetLevelCount();
    for (DWORD level = 0; level < levels && level < alphaTexture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC diffuseDesc, alphaDesc;
        if (FAILED(diffuseTexture->GetLevelDesc(level, &diffuseDesc)) ||
            FAILED(alphaTexture->GetLevelDesc(level, &alphaDesc)))
            return;
        if (diffuseDesc.Width != alphaDesc.Width || diffuseDesc.Height != alphaDesc.Height) {
            LogPrintf(&MainLog, "Error: Diffuse and alpha surfaces has not equal size!\n");
            LogPrintf(&MainLog, "\tAlpha: %s\n", alphaName.c_str());
            LogPrintf(&MainLog, "\tDiffuse: %s\n", diffuseName.c_str());
            return;
        }
        const FormatChannelMasks from = GetFormatChannelMasks(diffuseDesc.Format);
        if (from.bitsPerPixel == 0) {
            LogPrintf(&MainLog, "Error in %s, line %u\n", __FILE__, __LINE__);
            return;
        }
        const FormatChannelMasks to = GetFormatChannelMasks(alphaDesc.Format);
        if (to.bitsPerPixel == 0) {
            LogPrintf(&MainLog, "Error in %s, line %u\n", __FILE__, __LINE__);
            return;
        }
        // An A8 texture has no colour to take.
        if (to.bitsPerPixel == 8)
            continue;
        D3DLOCKED_RECT diffuse, alpha;
        if (FAILED(diffuseTexture->LockRect(level, &diffuse, nullptr, 0))) {
            LogPrintf(&MainLog, "Error in %s, line %u\n", __FILE__, __LINE__);
            continue;
        }
        if (FAILED(alphaTexture->LockRect(level, &alpha, nullptr, 0))) {
            diffuseTexture->UnlockRect(level);
            continue;
        }
        CombineLevel(diffuse, from, alpha, to, alphaDesc.Width, alphaDesc.Height);
        alphaTexture->UnlockRect(level);
        diffuseTexture->UnlockRect(level);
    }
}
