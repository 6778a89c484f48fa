#include "ValleyPainter.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>

namespace {

float Mix(float a, float b, float t) { return a + (b - a) * t; }

float Smooth(float edge0, float edge1, float x)
{
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// The height of a ridge (0 top .. 1 bottom of the picture) at x (0..1): a valley
// between two slopes, roughened by a few waves.
float RidgeHeight(float x, float floor, float steepness, float phase)
{
    const float valley = floor - steepness * (x - 0.5f) * (x - 0.5f) * 4.0f;
    const float rough = 0.025f * std::sin(x * 23.0f + phase) + 0.015f * std::sin(x * 61.0f + 2 * phase) +
                        0.008f * std::sin(x * 137.0f + 3 * phase);
    return valley + rough;
}

} // namespace

void RgbImage::Blend(int x, int y, float r, float g, float b, float alpha)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
    const float colour[3] = {r, g, b};
    for (int c = 0; c < 3; ++c)
        p[c] = static_cast<uint8_t>(std::clamp(Mix(p[c] / 255.0f, colour[c], alpha), 0.0f, 1.0f) * 255.0f + 0.5f);
}

void PaintNightValley(RgbImage& image)
{
    const int w = image.width, h = image.height;
    // Sky: deep blue at the top to a faint teal glow at the horizon.
    for (int y = 0; y < h; ++y) {
        const float t = static_cast<float>(y) / static_cast<float>(h);
        for (int x = 0; x < w; ++x)
            image.Blend(x, y, Mix(0.02f, 0.10f, t), Mix(0.03f, 0.16f, t), Mix(0.09f, 0.26f, t), 1.0f);
    }
    std::mt19937 random(1977);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int s = 0; s < w * h / 700; ++s) {
        const int x = static_cast<int>(unit(random) * w), y = static_cast<int>(unit(random) * h * 0.7f);
        const float bright = 0.35f + 0.65f * std::pow(unit(random), 3.0f);
        image.Blend(x, y, 0.85f, 0.88f, 1.0f, bright);
        if (bright > 0.8f)
            for (int d : {-1, 1}) {
                image.Blend(x + d, y, 0.8f, 0.85f, 1.0f, bright * 0.35f);
                image.Blend(x, y + d, 0.8f, 0.85f, 1.0f, bright * 0.35f);
            }
    }
    // The moon with its halo.
    const float mx = w * 0.80f, my = h * 0.36f, radius = h * 0.055f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float d = std::hypot(x - mx, y - my);
            if (d < radius)
                image.Blend(x, y, 0.96f, 0.94f, 0.84f, Smooth(radius, radius - 1.5f, d));
            else
                image.Blend(x, y, 0.55f, 0.62f, 0.75f, 0.35f * std::exp(-(d - radius) / (radius * 1.6f)));
        }
    // Ridges from the farthest (pale, high floor) to the nearest (black, steep).
    struct Ridge {
        float floor, steepness, phase, r, g, b;
    };
    const Ridge ridges[] = {
        {0.66f, 0.30f, 0.0f, 0.10f, 0.15f, 0.24f},
        {0.74f, 0.45f, 1.7f, 0.06f, 0.10f, 0.16f},
        {0.84f, 0.65f, 3.1f, 0.03f, 0.05f, 0.08f},
        {0.97f, 0.95f, 4.4f, 0.01f, 0.015f, 0.02f},
    };
    for (size_t i = 0; i < std::size(ridges); ++i) {
        const Ridge& ridge = ridges[i];
        for (int x = 0; x < w; ++x) {
            const float top = RidgeHeight(static_cast<float>(x) / w, ridge.floor, ridge.steepness, ridge.phase) * h;
            for (int y = std::max(0, static_cast<int>(top)); y < h; ++y)
                image.Blend(x, y, ridge.r, ridge.g, ridge.b, std::clamp(y + 1 - top, 0.0f, 1.0f));
        }
        // Mist in the valley behind the nearer ridges.
        if (i + 1 < std::size(ridges)) {
            const float mistY = ridge.floor * h;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const float dy = (y - mistY) / (h * 0.05f);
                    image.Blend(x, y, 0.45f, 0.52f, 0.62f, 0.16f * std::exp(-dy * dy));
                }
        }
    }
    // A lake on the valley floor with the moon's glint.
    const float lakeY = h * 0.855f;
    for (int y = static_cast<int>(lakeY); y < static_cast<int>(lakeY + h * 0.03f); ++y)
        for (int x = static_cast<int>(w * 0.38f); x < static_cast<int>(w * 0.62f); ++x) {
            const float edge = Smooth(w * 0.12f, w * 0.08f, std::fabs(x - w * 0.5f));
            image.Blend(x, y, 0.12f, 0.18f, 0.28f, 0.9f * edge);
            const float glint = Smooth(w * 0.03f, 0.0f, std::fabs(x - mx * 0.68f)) * ((y / 2 + x / 5) % 3 == 0);
            image.Blend(x, y, 0.9f, 0.9f, 0.8f, 0.6f * glint * edge);
        }
}

void FadeBorders(RgbImage& image, float border)
{
    const float w = static_cast<float>(image.width), h = static_cast<float>(image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const float edge = std::min({x / w, (w - 1 - x) / w, y / h, (h - 1 - y) / h});
            image.Blend(x, y, 0, 0, 0, 1.0f - Smooth(0.0f, border, edge));
        }
}
