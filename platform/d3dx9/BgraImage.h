// An 8-bit BGRA image and the work the loaders do on it: colour keying,
// scaling to the texture's size and halving for mip levels.
#pragma once

#include <d3d9.h>

#include <vector>

namespace QmDx {

struct BgraImage {
    UINT width = 0;
    UINT height = 0;
    std::vector<BYTE> texels; // width * height * 4

    // Texels equal to the key (as A8R8G8B8) become transparent black.
    void ApplyColorKey(D3DCOLOR key);

    // Point sampling for D3DX_FILTER_POINT and NONE, bilinear otherwise.
    BgraImage Scaled(UINT newWidth, UINT newHeight, bool point) const;

    // The next mip level: each texel the mean of a 2x2 box.
    BgraImage Halved() const;

    BgraImage Cropped(const RECT& rect) const;
};

} // namespace QmDx
