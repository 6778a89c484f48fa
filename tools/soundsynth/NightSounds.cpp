#include "NightSounds.h"

#include "SynthTools.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kRate = static_cast<float>(kSoundRate);

size_t Samples(float seconds) { return static_cast<size_t>(seconds * kRate); }

// A cricket: bursts of three or four short pulses of a high tone, again and again.
void AddCricket(std::vector<float>& out, CNoise& noise, float pitch, float level)
{
    float t = noise.Range(0.0f, 0.8f);
    const float length = static_cast<float>(out.size()) / kRate;
    while (t < length) {
        int pulses = 3 + static_cast<int>(noise.Range(0, 2));
        for (int p = 0; p < pulses; ++p) {
            float start = t + p * 0.045f;
            for (size_t i = Samples(start); i < Samples(start + 0.028f) && i < out.size(); ++i) {
                float u = static_cast<float>(i) / kRate - start;
                float shape = std::sin(kPi * u / 0.028f);
                out[i] += level * shape * shape * std::sin(2 * kPi * pitch * u);
            }
        }
        t += noise.Range(0.55f, 1.2f);
    }
}

// A bird or animal voice: a pitch curve with harmonics, a little breath and a formant.
struct Voice {
    float harmonics[4];
    float breath;
    float formant;
    float formantQ;
    float roughness; // depth of a fast amplitude flutter
};

void AddCall(std::vector<float>& out, CNoise& noise, const Voice& voice, float start, float length, float attack,
             float release, float level, float (*pitch)(float u, float variant), float variant)
{
    CFilter formant(CFilter::BandPass, voice.formant, voice.formantQ, kRate);
    float phase = 0;
    for (size_t i = Samples(start); i < Samples(start + length) && i < out.size(); ++i) {
        float t = static_cast<float>(i) / kRate - start;
        float u = t / length;
        phase += 2 * kPi * pitch(u, variant) / kRate;
        float tone = 0;
        for (int h = 0; h < 4; ++h)
            tone += voice.harmonics[h] * std::sin(phase * (h + 1));
        float flutter = 1 - voice.roughness * (0.5f + 0.5f * std::sin(2 * kPi * 55 * t));
        float sample = tone * flutter + voice.breath * noise.Next();
        out[i] += level * Envelope(t, attack, release, length) * (0.6f * sample + 0.8f * formant.Process(sample));
    }
}

} // namespace

std::vector<float> RenderAmbientNight()
{
    const float length = 12.0f, fade = 1.0f;
    std::vector<float> out(Samples(length + fade), 0.0f);
    CNoise noise(0xA3B1);
    // Air in the trees: soft low noise that swells slowly.
    CFilter air(CFilter::LowPass, 500, 0.7f, kRate);
    for (size_t i = 0; i < out.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        float swell = 0.6f + 0.25f * std::sin(2 * kPi * t / 6.5f) + 0.15f * std::sin(2 * kPi * t / 2.3f);
        out[i] = 0.35f * swell * air.Process(noise.Next());
    }
    const float crickets[][2] = {{4200, 0.06f}, {4700, 0.045f}, {3900, 0.035f}, {5100, 0.03f}};
    for (const auto& cricket : crickets)
        AddCricket(out, noise, cricket[0], cricket[1]);
    std::vector<float> loop = CloseLoop(out, Samples(fade));
    Normalize(loop, 0.5f);
    return loop;
}

std::vector<float> RenderGraveyardWind()
{
    const float length = 10.0f, fade = 1.5f;
    std::vector<float> out(Samples(length + fade), 0.0f);
    CNoise noise(0x61B7);
    CFilter howl(CFilter::BandPass, 500, 7.0f, kRate);
    CFilter whistle(CFilter::BandPass, 900, 12.0f, kRate);
    CFilter rumble(CFilter::LowPass, 180, 0.7f, kRate);
    for (size_t i = 0; i < out.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        // Gusts: slow swells whose pitch rises with their strength.
        float gust = 0.55f + 0.3f * std::sin(2 * kPi * t / 5.0f) + 0.15f * std::sin(2 * kPi * t / 1.7f + 1.0f);
        if ((i & 31) == 0) {
            howl.Tune(330 + 420 * gust);
            whistle.Tune(700 + 500 * gust);
        }
        float n = noise.Next();
        out[i] = gust * (1.6f * howl.Process(n) + 0.5f * gust * whistle.Process(n)) + 0.6f * rumble.Process(n);
    }
    std::vector<float> loop = CloseLoop(out, Samples(fade));
    Normalize(loop, 0.55f);
    return loop;
}

std::vector<float> RenderMillRotor()
{
    // Two revolutions of a four-bladed rotor in four seconds: a swish per blade and a
    // creak of the wooden axle per revolution.
    const float length = 4.0f, fade = 0.3f, revolution = 2.0f;
    std::vector<float> out(Samples(length + fade), 0.0f);
    CNoise noise(0x5151);
    CFilter swish(CFilter::BandPass, 650, 1.5f, kRate);
    CFilter wood(CFilter::BandPass, 850, 9.0f, kRate);
    CFilter wood2(CFilter::BandPass, 1500, 9.0f, kRate);
    for (size_t i = 0; i < out.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        float blade = std::fmod(t * 4 / revolution, 1.0f);
        float whoosh = std::pow(std::sin(kPi * blade), 6.0f);
        out[i] = 0.9f * whoosh * swish.Process(noise.Next()) + 0.06f * std::sin(2 * kPi * 55 * t);
        // The creak: a run of clicks slowing down, a third into each revolution.
        float c = std::fmod(t, revolution) - 0.6f;
        float click = 0;
        if (c > 0 && c < 0.45f) {
            float rate = 70 - 50 * c;
            float clickPhase = std::fmod(c * rate, 1.0f);
            click = (clickPhase < 0.08f ? 1.0f : 0.0f) * std::sin(kPi * c / 0.45f);
        }
        out[i] += 2.5f * (wood.Process(click) + 0.5f * wood2.Process(click));
    }
    std::vector<float> loop = CloseLoop(out, Samples(fade));
    Normalize(loop, 0.5f);
    return loop;
}

std::vector<float> RenderRaven(int variant)
{
    // Harsh "kraa" calls: a buzzy falling tone through a nasal formant.
    static const int kCalls[] = {1, 2, 3, 2, 1, 3};
    const int calls = kCalls[(variant - 1) % 6];
    CNoise noise(0x2A00 + variant);
    const float callLength = 0.32f + 0.04f * (variant % 3), gap = 0.18f + 0.03f * variant;
    std::vector<float> out(Samples(calls * (callLength + gap) + 0.2f), 0.0f);
    const Voice voice{{1.0f, 0.8f, 0.6f, 0.45f}, 0.35f, 1300 + 60.0f * variant, 3.0f, 0.5f};
    for (int c = 0; c < calls; ++c) {
        float start = 0.05f + c * (callLength + gap);
        float base = 330 + 25.0f * variant - 20.0f * c;
        AddCall(
            out, noise, voice, start, callLength, 0.02f, 0.12f, 0.5f,
            [](float u, float f) { return f * (1.15f - 0.3f * u); }, base);
    }
    Normalize(out, 0.7f);
    return out;
}

std::vector<float> RenderOwl(int variant)
{
    // Soft hoots: a low, round tone with a slight rise, "hoo ... hoo-hoo-hoo".
    static const float kPatterns[6][5] = {{0.0f, 1.1f, 1.45f, -1, -1},      {0.0f, 0.9f, -1, -1, -1},
                                          {0.0f, 0.35f, 1.2f, 1.55f, 1.9f}, {0.0f, 1.3f, -1, -1, -1},
                                          {0.0f, 0.4f, 0.8f, -1, -1},       {0.0f, 1.0f, 1.3f, 1.6f, -1}};
    const float* pattern = kPatterns[(variant - 1) % 6];
    CNoise noise(0x0A11 + variant);
    const Voice voice{{1.0f, 0.12f, 0.03f, 0.0f}, 0.05f, 420, 1.2f, 0.0f};
    std::vector<float> out(Samples(2.8f), 0.0f);
    for (int h = 0; h < 5 && pattern[h] >= 0; ++h) {
        float length = h == 0 ? 0.55f : 0.28f;
        float base = 360 + 12.0f * variant;
        AddCall(
            out, noise, voice, 0.05f + pattern[h], length, 0.08f, 0.15f, h == 0 ? 0.6f : 0.45f,
            [](float u, float f) { return f * (0.94f + 0.08f * std::sin(kPi * u)); }, base);
    }
    Normalize(out, 0.6f);
    return out;
}

std::vector<float> RenderWolf(int variant)
{
    // A long howl: rising, holding with a slow vibrato, and falling away.
    CNoise noise(0x3F00 + variant);
    const float length = 3.2f + 0.4f * variant;
    std::vector<float> out(Samples(length + 0.3f), 0.0f);
    const Voice voice{{1.0f, 0.35f, 0.15f, 0.05f}, 0.06f, 900, 2.0f, 0.0f};
    float base = 300 + 30.0f * variant;
    AddCall(
        out, noise, voice, 0.1f, length, 0.4f, 1.0f, 0.6f,
        [](float u, float f) {
            float rise = std::min(1.0f, u / 0.2f);
            float fall = u > 0.7f ? (u - 0.7f) / 0.3f : 0.0f;
            float vibrato = 0.015f * std::sin(2 * kPi * 18 * u);
            return f * (1.0f + 0.9f * rise - 0.6f * fall + vibrato);
        },
        base);
    Normalize(out, 0.65f);
    return out;
}

std::vector<float> RenderMusic()
{
    // Eight bars of four seconds over a slow minor progression: a soft pad and a bell
    // arpeggio. Notes are rendered around a circle, so their tails ring into the start.
    constexpr float kMusic = static_cast<float>(kMusicRate);
    const float bar = 4.0f, length = 8 * bar;
    const size_t frames = static_cast<size_t>(length * kMusic);
    std::vector<float> out(frames * 2, 0.0f);
    static const float kChords[8][4] = {{57, 60, 64, 69}, {53, 57, 60, 65}, {48, 55, 60, 64}, {55, 59, 62, 67},
                                        {57, 60, 64, 69}, {50, 53, 57, 62}, {52, 56, 59, 64}, {57, 60, 64, 69}};
    auto hertz = [](float note) { return 440.0f * std::pow(2.0f, (note - 69) / 12.0f); };
    auto add = [&](size_t frame, float left, float right) {
        frame %= frames;
        out[frame * 2] += left;
        out[frame * 2 + 1] += right;
    };
    for (int c = 0; c < 8; ++c) {
        const float start = c * bar;
        // The pad: each chord tone twice, slightly detuned, one to each side.
        for (int n = 0; n < 4; ++n) {
            float f = hertz(kChords[c][n] - 12);
            size_t count = static_cast<size_t>((bar + 1.5f) * kMusic);
            for (size_t i = 0; i < count; ++i) {
                float t = static_cast<float>(i) / kMusic;
                float env = Envelope(t, 1.2f, 1.8f, bar + 1.5f) * 0.05f;
                float wave =
                    std::sin(2 * kPi * f * t) + 0.3f * std::sin(4 * kPi * f * t) + 0.1f * std::sin(6 * kPi * f * t);
                float detuned = std::sin(2 * kPi * f * 1.004f * t) + 0.3f * std::sin(4 * kPi * f * 1.004f * t);
                add(static_cast<size_t>(start * kMusic) + i, env * wave, env * detuned);
            }
        }
        // The bells: chord tones an octave up, two to a second, wandering up and down.
        static const int kOrder[8] = {0, 1, 2, 3, 2, 1, 3, 1};
        for (int b = 0; b < 8; ++b) {
            float f = hertz(kChords[c][kOrder[b]] + 12);
            float pan = 0.5f + 0.35f * std::sin(static_cast<float>(c * 8 + b));
            size_t count = static_cast<size_t>(2.5f * kMusic);
            for (size_t i = 0; i < count; ++i) {
                float t = static_cast<float>(i) / kMusic;
                float env = std::exp(-2.2f * t) * std::min(1.0f, t / 0.004f) * 0.07f;
                float wave = std::sin(2 * kPi * f * t) + 0.25f * std::sin(2 * kPi * f * 2.76f * t) * std::exp(-4 * t);
                add(static_cast<size_t>((start + b * 0.5f) * kMusic) + i, env * wave * (1 - pan), env * wave * pan);
            }
        }
    }
    Normalize(out, 0.6f);
    return out;
}
