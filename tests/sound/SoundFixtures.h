// Small sound files made by the tests themselves: RIFF WAVE built byte by byte, and
// Ogg Vorbis tones from the synthesizer's encoder. Every sound test plays on OpenAL
// Soft's null output.
#pragma once

#include "TempFolder.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace SoundFixtures {

inline const bool kNullOutput = (setenv("ALSOFT_DRIVERS", "null", 1), setenv("ALSOFT_LOGLEVEL", "0", 1), true);

// A folder of the process's own, removed when it ends: ctest runs each test in a process
// of its own, side by side, and one must not read a file another is rewriting.
inline std::string Path(const std::string& name)
{
    static const TempFolder folder("sound");
    return folder / name;
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void PutChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body,
                     uint32_t claimedSize = UINT32_MAX)
{
    out.insert(out.end(), id, id + 4);
    Put32(out, claimedSize == UINT32_MAX ? static_cast<uint32_t>(body.size()) : claimedSize);
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1)
        out.push_back(0);
}

inline std::vector<uint8_t> PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits)
{
    std::vector<uint8_t> fmt;
    uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    Put16(fmt, 1);
    Put16(fmt, channels);
    Put32(fmt, rate);
    Put32(fmt, rate * align);
    Put16(fmt, align);
    Put16(fmt, bits);
    return fmt;
}

// A counting pattern, so that every byte's place can be checked.
inline std::vector<uint8_t> Pattern(size_t bytes)
{
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    return data;
}

inline std::vector<uint8_t> Wave(const std::vector<uint8_t>& fmt, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
    PutChunk(body, "LIST", {'I', 'N', 'F', 'O', 'x'}); // an odd-sized chunk to skip
    PutChunk(body, "fmt ", fmt);
    PutChunk(body, "data", data);
    std::vector<uint8_t> file;
    PutChunk(file, "RIFF", body);
    return file;
}

inline std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::string path = Path(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

inline std::vector<float> Tone(size_t frames, int channels, long rate, float hertz = 440)
{
    std::vector<float> samples(frames * channels);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.4f * std::sin(2 * 3.14159265f * hertz * static_cast<float>(i / channels) / rate);
    return samples;
}

// Where each Ogg page of the data starts.
inline std::vector<size_t> OggPages(const std::vector<unsigned char>& ogg)
{
    std::vector<size_t> pages;
    for (size_t i = 0; i + 4 <= ogg.size(); ++i)
        if (std::memcmp(&ogg[i], "OggS", 4) == 0)
            pages.push_back(i);
    return pages;
}

// The page fails its checksum, so the decoder loses it.
inline void DamagePage(std::vector<unsigned char>& ogg, size_t page)
{
    const size_t start = OggPages(ogg).at(page);
    for (size_t i = start + 40; i < start + 50; ++i)
        ogg[i] ^= 0x5A;
}

// Gives the last page a granule position of the given frame, with a fresh checksum,
// so the stream claims that length without the bytes to match.
inline void ClaimFrames(std::vector<unsigned char>& ogg, uint64_t frames)
{
    const size_t start = OggPages(ogg).back();
    for (int i = 0; i < 8; ++i)
        ogg[start + 6 + i] = static_cast<unsigned char>(frames >> (8 * i));
    ogg_page page{};
    page.header = &ogg[start];
    page.header_len = 27 + ogg[start + 26];
    page.body = &ogg[start + page.header_len];
    for (int i = 0; i < ogg[start + 26]; ++i)
        page.body_len += ogg[start + 27 + i];
    ogg_page_checksum_set(&page);
}

inline std::string WriteOgg(const std::string& name, const std::vector<unsigned char>& ogg)
{
    return Write(name, std::vector<uint8_t>(ogg.begin(), ogg.end()));
}

} // namespace SoundFixtures
