// A night valley painted from numbers: a sky darkening upwards with stars and
// a moon, ridges closing in from both sides, mist and a lake on the valley
// floor. The same picture every time (fixed seed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // red, green, blue per pixel, rows from the top

    RgbImage(int w, int h)
        : width(w)
        , height(h)
        , pixels(static_cast<size_t>(w) * h * 3, 0)
    {
    }
    // Blends a colour (0..1 each) over a pixel with the given opacity; outside is ignored.
    void Blend(int x, int y, float r, float g, float b, float alpha);
};

void PaintNightValley(RgbImage& image);
// Darkens the border to black, so that the picture melts into a black screen.
void FadeBorders(RgbImage& image, float border);
