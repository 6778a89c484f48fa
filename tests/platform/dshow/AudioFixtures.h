// Short tones written as the music files the decoders take: Ogg Vorbis through the
// build's encoder, WAV, FLAC and MP3 through libsndfile.
#pragma once

#include "OggVorbisEncoder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

inline std::vector<float> Tone(float seconds, int channels, long rate)
{
    std::vector<float> samples(static_cast<size_t>(seconds * rate) * channels);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * std::sin(2 * 3.14159265f * 440 * static_cast<float>(i / channels) / rate);
    return samples;
}

// format: a libsndfile format, or 0 for Ogg Vorbis.
inline std::string WriteTone(const std::string& path, int format, float seconds = 0.3f, int channels = 2,
                             long rate = 22050)
{
    const std::vector<float> samples = Tone(seconds, channels, rate);
    if (format == 0) {
        EXPECT_TRUE(WriteOggVorbis(path, samples, channels, rate, 0.1f)) << path;
        return path;
    }
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = static_cast<int>(rate);
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << path;
    if (file) {
        sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
        sf_close(file);
    }
    return path;
}
