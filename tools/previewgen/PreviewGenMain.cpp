// Paints the settings program's preview picture: the valley at night in 152 x 112
// pixels (a deep blue sky with stars and the moon, dark hills, the lake with the
// moon's reflection) and writes it as a baseline JPEG.
//   previewgen <output.jpg>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <vector>

namespace {
constexpr int Width = 152, Height = 112;
constexpr int Horizon = 70;

struct Colour {
    float r, g, b;
};

Colour Mix(Colour a, Colour b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The hills' height above the horizon at column x.
float HillHeight(int x)
{
    const float u = static_cast<float>(x) / Width;
    return 14.f + 9.f * std::sin(u * 7.1f + 0.6f) + 5.f * std::sin(u * 17.3f + 2.f);
}

// A fixed pseudo-random sequence: the picture is the same on every build.
std::uint32_t Next(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: previewgen <output.jpg>\n");
        return 2;
    }
    const Colour zenith{0.02f, 0.03f, 0.10f}, horizon{0.10f, 0.16f, 0.32f}, hills{0.02f, 0.04f, 0.05f};
    const Colour moon{0.95f, 0.93f, 0.80f};
    const float moonX = 112, moonY = 22, moonRadius = 7;
    std::vector<Colour> sky(Width * Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            Colour c = Mix(zenith, horizon, std::min(1.f, static_cast<float>(y) / Horizon));
            const float d = std::hypot(x - moonX, y - moonY);
            if (d < moonRadius)
                c = moon;
            else
                c = Mix(c, moon, 0.35f * std::exp(-(d - moonRadius) / 9.f));
            sky[y * Width + x] = c;
        }
    std::uint32_t state = 20261217u;
    for (int i = 0; i < 60; ++i) {
        const int x = static_cast<int>(Next(state) % Width), y = static_cast<int>(Next(state) % (Horizon - 20));
        const float brightness = 0.5f + 0.5f * static_cast<float>(Next(state) % 100) / 100.f;
        sky[y * Width + x] = Mix(sky[y * Width + x], {1, 1, 1}, brightness);
    }
    std::vector<unsigned char> pixels(Width * Height * 3);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            Colour c;
            if (y < Horizon)
                c = y >= Horizon - HillHeight(x) ? hills : sky[y * Width + x];
            else {
                // The lake mirrors the sky, darker and rippled.
                const int mirrored = 2 * Horizon - y - 1 + static_cast<int>(1.5f * std::sin(y * 1.7f + x * 0.2f));
                const int my = std::clamp(mirrored, 0, Horizon - 1);
                const Colour m = my >= Horizon - HillHeight(x) ? hills : sky[my * Width + x];
                c = Mix(m, {0.01f, 0.02f, 0.04f}, 0.45f);
            }
            unsigned char* p = &pixels[(y * Width + x) * 3];
            p[0] = static_cast<unsigned char>(std::clamp(c.r, 0.f, 1.f) * 255.f + 0.5f);
            p[1] = static_cast<unsigned char>(std::clamp(c.g, 0.f, 1.f) * 255.f + 0.5f);
            p[2] = static_cast<unsigned char>(std::clamp(c.b, 0.f, 1.f) * 255.f + 0.5f);
        }
    if (!stbi_write_jpg(argv[1], Width, Height, 3, pixels.data(), 90)) {
        std::fprintf(stderr, "previewgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
