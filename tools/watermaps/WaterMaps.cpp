#include "WaterMaps.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace WaterMaps {
namespace {
constexpr float kPi = 3.14159265f;

uint8_t Byte(float value) { return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255 + 0.5f); }

void Put(Image& image, int x, int y, float r, float g, float b, float a = 1)
{
    uint8_t* p = image.At(x, y);
    p[0] = Byte(b);
    p[1] = Byte(g);
    p[2] = Byte(r);
    p[3] = Byte(a);
}

Image Blank(int width, int height)
{
    Image image;
    image.width = width;
    image.height = height;
    image.bgra.assign(size_t(width) * height * 4, 0);
    return image;
}

float Mix(float a, float b, float t) { return a + (b - a) * t; }

// The ripples' height field: waves with whole numbers of periods across the
// tile, so the map repeats without a seam.
struct Wave {
    int kx, ky;
    float amplitude, phase;
};
constexpr Wave kWaves[] = {{3, 1, 1.0f, 0.3f},  {-2, 4, 0.8f, 1.7f}, {5, -3, 0.5f, 2.9f},  {1, 7, 0.4f, 4.1f},
                           {-7, 2, 0.3f, 0.8f}, {9, 5, 0.2f, 5.3f},  {-4, -9, 0.2f, 3.6f}, {11, -6, 0.1f, 1.1f}};
} // namespace

void CubeTexelDirection(int face, int x, int y, int size, float direction[3])
{
    const float u = 2 * (x + 0.5f) / size - 1, v = 2 * (y + 0.5f) / size - 1;
    const float faces[6][3] = {{1, -v, -u}, {-1, -v, u}, {u, 1, v}, {u, -1, -v}, {u, -v, 1}, {-u, -v, -1}};
    const float length =
        std::sqrt(faces[face][0] * faces[face][0] + faces[face][1] * faces[face][1] + faces[face][2] * faces[face][2]);
    for (int i = 0; i < 3; ++i)
        direction[i] = faces[face][i] / length;
}

std::vector<Image> EnvironmentCube(int size)
{
    // A soft moon low in the sky; the horizon glows, the zenith is deep blue.
    const float moon[3] = {-0.62f, 0.45f, 0.64f};
    std::vector<Image> faces;
    for (int face = 0; face < 6; ++face) {
        Image image = Blank(size, size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                float d[3];
                CubeTexelDirection(face, x, y, size, d);
                const float height = d[2];
                float r, g, b;
                if (height >= 0) {
                    const float t = std::pow(height, 0.5f);
                    r = Mix(0.20f, 0.02f, t);
                    g = Mix(0.24f, 0.04f, t);
                    b = Mix(0.34f, 0.10f, t);
                } else {
                    const float t = std::min(-height * 4, 1.0f);
                    r = Mix(0.10f, 0.03f, t);
                    g = Mix(0.12f, 0.05f, t);
                    b = Mix(0.16f, 0.08f, t);
                }
                const float facing = d[0] * moon[0] + d[1] * moon[1] + d[2] * moon[2];
                const float glow =
                    std::pow(std::max(facing, 0.0f), 400.0f) + 0.15f * std::pow(std::max(facing, 0.0f), 30.0f);
                Put(image, x, y, r + glow * 0.95f, g + glow * 0.95f, b + glow * 0.9f);
            }
        faces.push_back(std::move(image));
    }
    return faces;
}

Image RippleNormalMap(int size)
{
    Image image = Blank(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = float(x) / size, v = float(y) / size;
            float dx = 0, dy = 0;
            for (const Wave& w : kWaves) {
                const float angle = 2 * kPi * (w.kx * u + w.ky * v) + w.phase;
                // The slope per texel, scaled so the steepest waves lean about 30 degrees.
                dx += w.amplitude * 2 * kPi * w.kx * std::cos(angle) / size * 3;
                dy += w.amplitude * 2 * kPi * w.ky * std::cos(angle) / size * 3;
            }
            const float length = std::sqrt(dx * dx + dy * dy + 1);
            Put(image, x, y, -dx / length * 0.5f + 0.5f, -dy / length * 0.5f + 0.5f, 1 / length * 0.5f + 0.5f);
        }
    return image;
}

Image WaterDiffuse(int size)
{
    Image image = Blank(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = float(x) / size, v = float(y) / size;
            const float shade =
                0.5f + 0.25f * std::sin(2 * kPi * (2 * u + v)) + 0.25f * std::sin(2 * kPi * (3 * v - u) + 1.3f);
            Put(image, x, y, 0.04f + 0.02f * shade, 0.07f + 0.03f * shade, 0.13f + 0.04f * shade);
        }
    return image;
}

Image RotorShadow(int size)
{
    // Four lattice sails and a hub; the blades stop short of the edge so the
    // border stays white.
    Image image = Blank(size, size);
    const float centre = (size - 1) * 0.5f;
    const float radius = size * 0.46f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = x - centre, dy = y - centre;
            const float r = std::sqrt(dx * dx + dy * dy);
            float shade = 1;
            if (r < size * 0.05f)
                shade = 0.35f;
            else if (r < radius) {
                for (int blade = 0; blade < 4; ++blade) {
                    const float angle = blade * kPi / 2;
                    const float along = dx * std::cos(angle) + dy * std::sin(angle);
                    const float across = -dx * std::sin(angle) + dy * std::cos(angle);
                    if (along <= 0)
                        continue;
                    const bool stock = std::fabs(across) < size * 0.012f;
                    const bool sail = along > size * 0.08f && across > 0 && across < size * 0.09f;
                    // The lattice: bars across the sail leave light through.
                    const bool bar = std::fmod(along, size * 0.04f) < size * 0.012f;
                    if (stock || (sail && bar) || (sail && across > size * 0.078f))
                        shade = 0.45f;
                    else if (sail)
                        shade = std::min(shade, 0.62f);
                }
            }
            Put(image, x, y, shade, shade, shade);
        }
    return image;
}

std::string EncodePng(const Image& image)
{
    std::vector<uint8_t> rgba(image.bgra.size());
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = image.bgra[i + 2];
        rgba[i + 1] = image.bgra[i + 1];
        rgba[i + 2] = image.bgra[i];
        rgba[i + 3] = image.bgra[i + 3];
    }
    std::string png;
    stbi_write_png_to_func(
        [](void* context, void* data, int bytes) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(bytes));
        },
        &png, image.width, image.height, 4, rgba.data(), image.width * 4);
    return png;
}

std::string EncodeCubeDds(const std::vector<Image>& faces)
{
    uint32_t header[32] = {};
    std::memcpy(&header[0], "DDS ", 4);
    header[1] = 124;
    header[2] = 0x1 | 0x2 | 0x4 | 0x1000; // caps, height, width, pixel format
    header[3] = uint32_t(faces[0].height);
    header[4] = uint32_t(faces[0].width);
    header[19] = 32; // pixel format size
    header[20] = 0x41; // RGB with alpha
    header[22] = 32;
    header[23] = 0x00FF0000;
    header[24] = 0x0000FF00;
    header[25] = 0x000000FF;
    header[26] = 0xFF000000;
    header[27] = 0x1008; // complex texture
    header[28] = 0x200 | 0xFC00; // cube map with all six faces
    std::string dds(reinterpret_cast<const char*>(header), sizeof(header));
    for (const Image& face : faces)
        dds.append(reinterpret_cast<const char*>(face.bgra.data()), face.bgra.size());
    return dds;
}

} // namespace WaterMaps
