// Small building blocks of the sound synthesizer: a seeded noise source, a
// second-order filter, envelopes and loop closing. Everything is deterministic.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

constexpr float kPi = 3.14159265358979f;

class CNoise {
public:
    explicit CNoise(uint32_t seed)
        : m_state(seed ? seed : 1)
    {
    }
    // Uniform in [-1, 1).
    float Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return static_cast<float>(m_state >> 8) / 8388608.0f - 1.0f;
    }
    // Uniform in [low, high).
    float Range(float low, float high) { return low + (Next() * 0.5f + 0.5f) * (high - low); }

private:
    uint32_t m_state;
};

// A biquad section (band-pass with constant peak gain, or low-pass) whose centre can move.
class CFilter {
public:
    enum Kind { BandPass, LowPass };
    CFilter(Kind kind, float frequency, float q, float rate)
        : m_kind(kind)
        , m_q(q)
        , m_rate(rate)
    {
        Tune(frequency);
    }
    void Tune(float frequency)
    {
        float w = 2 * kPi * frequency / m_rate, alpha = std::sin(w) / (2 * m_q), c = std::cos(w);
        float a0 = 1 + alpha;
        if (m_kind == BandPass) {
            m_b0 = alpha / a0;
            m_b1 = 0;
            m_b2 = -alpha / a0;
        } else {
            m_b0 = (1 - c) / 2 / a0;
            m_b1 = (1 - c) / a0;
            m_b2 = m_b0;
        }
        m_a1 = -2 * c / a0;
        m_a2 = (1 - alpha) / a0;
    }
    float Process(float x)
    {
        float y = m_b0 * x + m_b1 * m_x1 + m_b2 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
        m_x2 = m_x1;
        m_x1 = x;
        m_y2 = m_y1;
        m_y1 = y;
        return y;
    }

private:
    Kind m_kind;
    float m_q, m_rate;
    float m_b0 = 0, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0;
    float m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;
};

// Rises over attack seconds, holds, and falls over release seconds to the end of length.
inline float Envelope(float t, float attack, float release, float length)
{
    if (t < 0 || t > length)
        return 0;
    float rise = attack > 0 ? std::min(1.0f, t / attack) : 1.0f;
    float fall = release > 0 ? std::min(1.0f, (length - t) / release) : 1.0f;
    return rise * fall;
}

// Renders `extra` samples more than the loop needs and fades that tail into the head,
// so the sound repeats without a seam.
inline std::vector<float> CloseLoop(const std::vector<float>& rendered, size_t extra)
{
    std::vector<float> loop(rendered.begin(), rendered.end() - static_cast<long>(extra));
    for (size_t i = 0; i < extra; ++i) {
        float fade = static_cast<float>(i) / static_cast<float>(extra);
        loop[i] = loop[i] * fade + rendered[loop.size() + i] * (1 - fade);
    }
    return loop;
}

// Scales the loudest sample to the peak.
inline void Normalize(std::vector<float>& samples, float peak)
{
    float loudest = 0;
    for (float s : samples)
        loudest = std::max(loudest, std::fabs(s));
    if (loudest > 0)
        for (float& s : samples)
            s *= peak / loudest;
}
