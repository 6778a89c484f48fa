// Deterministic randomness for the valley: a seeded generator of our own (the
// standard library's distributions differ between implementations) and
// lattice value noise with fractal sums, tileable when asked.
#pragma once

#include <cmath>
#include <cstdint>

namespace Valley {

constexpr float kPi = 3.14159265358979f;

class CRandom {
public:
    explicit CRandom(uint64_t seed)
        : m_state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull)
    {
    }
    uint32_t Next()
    {
        m_state += 0x9E3779B97F4A7C15ull;
        uint64_t z = m_state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return uint32_t((z ^ (z >> 31)) >> 32);
    }
    // Uniform in [0, 1).
    float Unit() { return float(Next() >> 8) / 16777216.0f; }
    float Range(float low, float high) { return low + Unit() * (high - low); }
    int Below(int count) { return int(Next() % uint32_t(count)); }

private:
    uint64_t m_state;
};

inline uint32_t Hash(int x, int y, uint32_t seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

inline float Lattice(int x, int y, uint32_t seed) { return float(Hash(x, y, seed) & 0xFFFFFF) / 16777215.0f; }

inline float Smooth(float t) { return t * t * (3 - 2 * t); }

// Value noise in [0, 1]; with period > 0 it repeats every period lattice cells.
inline float ValueNoise(float x, float y, uint32_t seed, int period = 0)
{
    const float fx = std::floor(x), fy = std::floor(y);
    int x0 = int(fx), y0 = int(fy);
    int x1 = x0 + 1, y1 = y0 + 1;
    if (period > 0) {
        auto wrap = [period](int v) { return ((v % period) + period) % period; };
        x0 = wrap(x0), x1 = wrap(x1), y0 = wrap(y0), y1 = wrap(y1);
    }
    const float tx = Smooth(x - fx), ty = Smooth(y - fy);
    const float a = Lattice(x0, y0, seed), b = Lattice(x1, y0, seed);
    const float c = Lattice(x0, y1, seed), d = Lattice(x1, y1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Fractal sum of octaves, in [0, 1]; period as above for the first octave.
inline float Fbm(float x, float y, uint32_t seed, int octaves, int period = 0)
{
    float sum = 0, amplitude = 0.5f, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += ValueNoise(x, y, seed + uint32_t(i) * 101u, period) * amplitude;
        total += amplitude;
        x *= 2, y *= 2, period *= 2, amplitude *= 0.5f;
    }
    return sum / total;
}

inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float Mix(float a, float b, float t) { return a + (b - a) * t; }
inline float SmoothStep(float e0, float e1, float v) { return Smooth(Clamp01((v - e0) / (e1 - e0))); }

} // namespace Valley
