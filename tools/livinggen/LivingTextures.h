// The textures of the valley's small lights, painted from code: the firefly's
// round glow and the frames of the flames' flip-book (warm flames on black,
// for additive drawing). Images are 32-bit BGRA, rows from the top.
#pragma once

#include <cstdint>
#include <vector>

struct LivingImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
};

LivingImage PaintFirefly(int size);
// Frame index of count: the flame licks upwards and sways, and the last frame
// leads smoothly back into the first.
LivingImage PaintFlameFrame(int width, int height, int index, int count);
// An uncompressed 32-bit TGA file with 8 alpha bits, first row at the top.
std::vector<uint8_t> EncodeTga(const LivingImage& image);
