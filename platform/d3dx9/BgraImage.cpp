#include "BgraImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QmDx {

void BgraImage::ApplyColorKey(D3DCOLOR key)
{
    for (size_t i = 0; i < texels.size(); i += 4) {
        const D3DCOLOR texel = static_cast<D3DCOLOR>(texels[i] | texels[i + 1] << 8 | texels[i + 2] << 16) |
                               static_cast<D3DCOLOR>(texels[i + 3]) << 24;
        if (texel == key)
            std::memset(&texels[i], 0, 4);
    }
}

BgraImage BgraImage::Scaled(UINT newWidth, UINT newHeight, bool point) const
{
    if (newWidth == width && newHeight == height)
        return *this;
    BgraImage out;
    out.width = newWidth;
    out.height = newHeight;
    out.texels.resize(static_cast<size_t>(newWidth) * newHeight * 4);
    const float sx = static_cast<float>(width) / newWidth;
    const float sy = static_cast<float>(height) / newHeight;
    auto at = [&](UINT x, UINT y, int c) {
        return static_cast<float>(texels[(static_cast<size_t>(y) * width + x) * 4 + c]);
    };
    for (UINT y = 0; y < newHeight; ++y) {
        for (UINT x = 0; x < newWidth; ++x) {
            BYTE* dest = &out.texels[(static_cast<size_t>(y) * newWidth + x) * 4];
            const float fx = std::max(0.0f, (x + 0.5f) * sx - 0.5f);
            const float fy = std::max(0.0f, (y + 0.5f) * sy - 0.5f);
            if (point) {
                const UINT px = std::min(static_cast<UINT>((x + 0.5f) * sx), width - 1);
                const UINT py = std::min(static_cast<UINT>((y + 0.5f) * sy), height - 1);
                std::memcpy(dest, &texels[(static_cast<size_t>(py) * width + px) * 4], 4);
                continue;
            }
            const UINT x0 = std::min(static_cast<UINT>(fx), width - 1), x1 = std::min(x0 + 1, width - 1);
            const UINT y0 = std::min(static_cast<UINT>(fy), height - 1), y1 = std::min(y0 + 1, height - 1);
            const float tx = fx - x0, ty = fy - y0;
            for (int c = 0; c < 4; ++c) {
                const float top = at(x0, y0, c) * (1 - tx) + at(x1, y0, c) * tx;
                const float bottom = at(x0, y1, c) * (1 - tx) + at(x1, y1, c) * tx;
                dest[c] = static_cast<BYTE>(std::lround(top * (1 - ty) + bottom * ty));
            }
        }
    }
    return out;
}

BgraImage BgraImage::Halved() const
{
    BgraImage out;
    out.width = std::max(1u, width / 2);
    out.height = std::max(1u, height / 2);
    out.texels.resize(static_cast<size_t>(out.width) * out.height * 4);
    for (UINT y = 0; y < out.height; ++y) {
        for (UINT x = 0; x < out.width; ++x) {
            const UINT x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
            const UINT y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
            for (int c = 0; c < 4; ++c) {
                const UINT sum = texels[(static_cast<size_t>(y0) * width + x0) * 4 + c] +
                                 texels[(static_cast<size_t>(y0) * width + x1) * 4 + c] +
                                 texels[(static_cast<size_t>(y1) * width + x0) * 4 + c] +
                                 texels[(static_cast<size_t>(y1) * width + x1) * 4 + c];
                out.texels[(static_cast<size_t>(y) * out.width + x) * 4 + c] = static_cast<BYTE>((sum + 2) / 4);
            }
        }
    }
    return out;
}

BgraImage BgraImage::Cropped(const RECT& rect) const
{
    BgraImage out;
    out.width = static_cast<UINT>(rect.right - rect.left);
    out.height = static_cast<UINT>(rect.bottom - rect.top);
    out.texels.resize(static_cast<size_t>(out.width) * out.height * 4);
    for (UINT y = 0; y < out.height; ++y)
        std::memcpy(&out.texels[static_cast<size_t>(y) * out.width * 4],
                    &texels[((static_cast<size_t>(rect.top) + y) * width + rect.left) * 4], out.width * 4);
    return out;
}

} // namespace QmDx
