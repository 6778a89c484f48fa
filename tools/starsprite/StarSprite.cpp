#include "StarSprite.h"

#include <algorithm>
#include <cmath>

namespace {
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The level's alpha bytes, each the mean of four of the level above.
std::vector<float> Halve(const std::vector<float>& level, int size)
{
    const int half = size / 2;
    std::vector<float> out(static_cast<size_t>(half) * half);
    for (int y = 0; y < half; y++)
        for (int x = 0; x < half; x++) {
            const size_t i = static_cast<size_t>(2 * y) * size + 2 * x;
            out[static_cast<size_t>(y) * half + x] =
                (level[i] + level[i + 1] + level[i + size] + level[i + size + 1]) / 4;
        }
    return out;
}
} // namespace

float StarSprite::Alpha(float radius)
{
    // Stars are drawn a few pixels wide: a full core over a quarter of the quad, then a
    // smooth fall to nothing at the edge, so no square shows.
    const float t = std::clamp((radius - 0.25f) / 0.75f, 0.0f, 1.0f);
    return 1 - t * t * (3 - 2 * t);
}

std::vector<uint8_t> StarSprite::Dds(int size)
{
    int levels = 1;
    while ((size >> (levels - 1)) > 1)
        levels++;

    std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
    Put32(out, 124);
    // Caps, height, width, pitch, pixel format and mip count are given.
    Put32(out, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000 | 0x20000);
    Put32(out, static_cast<uint32_t>(size));
    Put32(out, static_cast<uint32_t>(size));
    Put32(out, static_cast<uint32_t>(size) * 4);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(levels));
    for (int i = 0; i < 11; i++)
        Put32(out, 0);
    // Pixel format: 32-bit RGB with alpha.
    Put32(out, 32);
    Put32(out, 0x40 | 0x1);
    Put32(out, 0);
    Put32(out, 32);
    Put32(out, 0x00ff0000);
    Put32(out, 0x0000ff00);
    Put32(out, 0x000000ff);
    Put32(out, 0xff000000);
    // A texture with a mip chain.
    Put32(out, 0x1000 | 0x400000 | 0x8);
    for (int i = 0; i < 4; i++)
        Put32(out, 0);

    std::vector<float> level(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const float dx = (x + 0.5f) / size * 2 - 1;
            const float dy = (y + 0.5f) / size * 2 - 1;
            level[static_cast<size_t>(y) * size + x] = Alpha(std::sqrt(dx * dx + dy * dy));
        }
    for (int side = size; side >= 1; side /= 2) {
        for (float alpha : level)
            Put32(out, static_cast<uint32_t>(std::lround(alpha * 255)) << 24 | 0x00ffffff);
        if (side > 1)
            level = Halve(level, side);
    }
    return out;
}
