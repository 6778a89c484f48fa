/*
 * Colour arithmetic on floats, and an image that stores them as 8-bit RGBA in tightly packed rows.
 * Colours may leave the 0 to 1 range while being mixed, because Set clamps them on storing.
 */
#include "Image.h"

#include <stb_image_write.h>

#include <algorithm>

namespace Valley {

Colour Lerp(const Colour& a, const Colour& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Colour Scale(const Colour& c, float s) { return {c.r * s, c.g * s, c.b * s, c.a}; }

Colour Rgb(int r, int g, int b, float a) { return {float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, a}; }

// A new image is opaque white, every byte being 255.
CImage::CImage(int width, int height)
    : m_iWidth(width)
    , m_iHeight(height)
    , m_Rgba(size_t(width) * size_t(height) * 4, 255)
{
}

// x and y must lie inside the image, as the index is not checked. Adding 0.5 rounds to nearest:
// 0.5 is stored as 128, which Get returns as 0.502.
void CImage::Set(int x, int y, const Colour& c)
{
    uint8_t* texel = &m_Rgba[(size_t(y) * size_t(m_iWidth) + size_t(x)) * 4];
    const float channels[4] = {c.r, c.g, c.b, c.a};
    for (int i = 0; i < 4; ++i)
        texel[i] = uint8_t(std::clamp(channels[i], 0.0f, 1.0f) * 255.0f + 0.5f);
}

Colour CImage::Get(int x, int y) const
{
    const uint8_t* texel = &m_Rgba[(size_t(y) * size_t(m_iWidth) + size_t(x)) * 4];
    return {texel[0] / 255.0f, texel[1] / 255.0f, texel[2] / 255.0f, texel[3] / 255.0f};
}

std::string CImage::Png() const
{
    std::string bytes;
    // The lambda gets the string through the context pointer and appends to it. If the encoder
    // fails, the string stays empty.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
        },
        &bytes, m_iWidth, m_iHeight, 4, m_Rgba.data(), m_iWidth * 4);
    return bytes;
}

} // namespace Valley
