// atmospheregen: writes the textures of the valley's air, deterministically:
//   fog_map.png        256 x 256 soft, seamlessly tiling noise (grey) for the
//                      ground fog and the water fog;
//   SteamParticle.tga  256 x 256 white puffs with alpha, a 2 x 2 atlas of four
//                      different puffs (cells of 0.5 texture units), clear at
//                      every cell's border so clamped sampling shows no seams.
//
//     atmospheregen <output folder>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A small fixed-seed generator, so the pictures never change between builds.
class Random {
public:
    explicit Random(uint32_t seed)
        : m_uState(seed)
    {
    }
    float Next()
    {
        m_uState = m_uState * 1664525u + 1013904223u;
        return float(m_uState >> 8) / float(1u << 24);
    }

private:
    uint32_t m_uState;
};

float Smooth(float t) { return t * t * (3 - 2 * t); }

// Value noise on a lattice of period cells across the unit square, tiling.
class TilingNoise {
public:
    TilingNoise(int period, uint32_t seed)
        : m_nPeriod(period)
        , m_Values(size_t(period) * size_t(period))
    {
        Random random(seed);
        for (float& value : m_Values)
            value = random.Next();
    }
    float At(float u, float v) const
    {
        const float x = u * float(m_nPeriod);
        const float y = v * float(m_nPeriod);
        const int x0 = int(std::floor(x));
        const int y0 = int(std::floor(y));
        const float fx = Smooth(x - float(x0));
        const float fy = Smooth(y - float(y0));
        const float a = Lattice(x0, y0) + (Lattice(x0 + 1, y0) - Lattice(x0, y0)) * fx;
        const float b = Lattice(x0, y0 + 1) + (Lattice(x0 + 1, y0 + 1) - Lattice(x0, y0 + 1)) * fx;
        return a + (b - a) * fy;
    }

private:
    float Lattice(int x, int y) const
    {
        const int px = ((x % m_nPeriod) + m_nPeriod) % m_nPeriod;
        const int py = ((y % m_nPeriod) + m_nPeriod) % m_nPeriod;
        return m_Values[size_t(py) * size_t(m_nPeriod) + size_t(px)];
    }
    int m_nPeriod;
    std::vector<float> m_Values;
};

// Octaves of tiling noise, 0 to 1.
float Fractal(const std::vector<TilingNoise>& octaves, float u, float v)
{
    float sum = 0;
    float weight = 0.5f;
    float total = 0;
    for (const TilingNoise& octave : octaves) {
        sum += octave.At(u, v) * weight;
        total += weight;
        weight *= 0.5f;
    }
    return sum / total;
}

std::vector<TilingNoise> Octaves(uint32_t seed, int firstPeriod, int count)
{
    std::vector<TilingNoise> octaves;
    for (int i = 0; i < count; ++i)
        octaves.emplace_back(firstPeriod << i, seed + uint32_t(i) * 7919u);
    return octaves;
}

uint8_t Byte(float value) { return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); }

bool WriteFogMap(const std::string& path)
{
    const int size = 256;
    const std::vector<TilingNoise> octaves = Octaves(20261217u, 4, 5);
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float n = Fractal(octaves, (float(x) + 0.5f) / size, (float(y) + 0.5f) / size);
            // Stretch the contrast a little round the middle grey.
            const uint8_t grey = Byte(0.5f + (n - 0.5f) * 1.8f);
            uint8_t* p = &pixels[(size_t(y) * size + x) * 4];
            p[0] = p[1] = p[2] = grey;
            p[3] = 255;
        }
    return stbi_write_png(path.c_str(), size, size, 4, pixels.data(), size * 4) != 0;
}

bool WriteSteamAtlas(const std::string& path)
{
    const int cell = 128;
    const int size = cell * 2;
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
            const std::vector<TilingNoise> octaves = Octaves(7001u + uint32_t(row * 2 + column) * 104729u, 3, 4);
            for (int y = 0; y < cell; ++y)
                for (int x = 0; x < cell; ++x) {
                    const float u = (float(x) + 0.5f) / cell;
                    const float v = (float(y) + 0.5f) / cell;
                    const float dx = u * 2 - 1;
                    const float dy = v * 2 - 1;
                    // A round puff whose rim is broken up by the noise.
                    const float n = Fractal(octaves, u, v);
                    const float radius = std::sqrt(dx * dx + dy * dy) / (0.7f + 0.3f * n);
                    const float puff = std::pow(std::max(0.0f, 1 - radius), 1.5f);
                    const float alpha = puff * (0.55f + 0.45f * n);
                    uint8_t* p = &pixels[(size_t(row * cell + y) * size + size_t(column * cell + x)) * 4];
                    p[0] = p[1] = p[2] = Byte(0.85f + 0.15f * n);
                    p[3] = Byte(alpha);
                }
        }
    stbi_write_tga_with_rle = 0;
    return stbi_write_tga(path.c_str(), size, size, 4, pixels.data()) != 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: atmospheregen <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (!WriteFogMap(folder + "/fog_map.png") || !WriteSteamAtlas(folder + "/SteamParticle.tga")) {
        std::fprintf(stderr, "atmospheregen: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
