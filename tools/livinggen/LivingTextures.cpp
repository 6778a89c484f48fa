#include "LivingTextures.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float Pi = 3.14159265f;

void Put(LivingImage& image, int x, int y, float r, float g, float b, float a)
{
    uint8_t* p = &image.bgra[size_t((y * image.width + x) * 4)];
    const auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    p[0] = byte(b);
    p[1] = byte(g);
    p[2] = byte(r);
    p[3] = byte(a);
}

// Smooth value noise over an integer lattice with a fixed hash, periodic in y
// with period wrap so the flip-book loops.
float Hash(int x, int y)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float ValueNoise(float x, float y, int wrap)
{
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const auto at = [wrap](int i, int j) { return Hash(i, ((j % wrap) + wrap) % wrap); };
    const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}
} // namespace

LivingImage PaintFirefly(int size)
{
    LivingImage image{size, size, std::vector<uint8_t>(size_t(size * size * 4))};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (float(x) + 0.5f) / float(size) * 2 - 1;
            const float dy = (float(y) + 0.5f) / float(size) * 2 - 1;
            const float r2 = dx * dx + dy * dy;
            // A bright core in a soft yellow-green halo that is gone at the edge.
            const float halo = std::exp(-r2 * 6.0f) * std::max(0.0f, 1 - r2);
            const float core = std::exp(-r2 * 60.0f);
            Put(image, x, y, 0.85f + 0.15f * core, 1.0f, 0.45f + 0.55f * core, std::min(1.0f, halo + core));
        }
    return image;
}

LivingImage PaintFlameFrame(int width, int height, int index, int count)
{
    LivingImage image{width, height, std::vector<uint8_t>(size_t(width * height * 4))};
    const float phase = float(index) / float(count);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float u = (float(x) + 0.5f) / float(width) * 2 - 1; // -1..1 across
            const float v = 1 - (float(y) + 0.5f) / float(height); // 0 at the bottom, 1 at the top
            // The noise scrolls upwards through one period over the loop.
            const float n = ValueNoise(u * 3 + 11, v * 4 - phase * 8, 8) * 0.65f +
                            ValueNoise(u * 7 + 3, v * 9 - phase * 16, 16) * 0.35f;
            const float sway = 0.12f * v * std::sin(2 * Pi * phase + v * 3);
            const float width01 = 0.55f * (1 - v) * std::sqrt(std::max(v, 0.0f) * 4 + 0.05f);
            const float edge = width01 * (0.75f + 0.5f * n) - std::fabs(u - sway);
            const float heat = std::clamp(edge * 4, 0.0f, 1.0f) * std::clamp((1 - v) * 1.6f, 0.0f, 1.0f);
            // White-yellow core, orange body, red tips; black around it.
            const float r = std::clamp(heat * 1.6f, 0.0f, 1.0f);
            const float g = std::clamp(heat * heat * 1.3f, 0.0f, 1.0f) * 0.8f;
            const float b = std::clamp(heat * heat * heat, 0.0f, 1.0f) * 0.45f;
            Put(image, x, y, r, g, b, heat);
        }
    return image;
}

std::vector<uint8_t> EncodeTga(const LivingImage& image)
{
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int value : {image.width, image.height}) {
        out.push_back(uint8_t(value & 0xFF));
        out.push_back(uint8_t(value >> 8));
    }
    out.push_back(32);
    out.push_back(0x28); // 8 alpha bits, first row at the top
    out.insert(out.end(), image.bgra.begin(), image.bgra.end());
    return out;
}
