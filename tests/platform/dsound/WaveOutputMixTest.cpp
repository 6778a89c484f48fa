// The mix itself, written by OpenAL Soft's wave-file output instead of a sound card:
// a buffer at full volume and one at 50 percent (-1505) differ by the gain of -15.05 dB.
#include "TempFolder.h"

#include <dsound.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Each test runs in a process of its own, at the same time as the others: the output's
// files go to a folder of the process's own, removed when it ends.
std::string TempPath(const char* name)
{
    static const TempFolder folder("mix");
    return folder / name;
}

const std::string kWaveFile = TempPath("quellmoor-mix.wav");

const bool kWaveSelected = [] {
    std::string config = TempPath("quellmoor-alsoft.conf");
    std::ofstream(config) << "[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
                          << "[wave]\nfile = " << kWaveFile << "\n";
    setenv("ALSOFT_CONF", config.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("ALSOFT_LOGLEVEL", "0", 1);
    return true;
}();

// Plays a looping sine at the volume for a moment and returns the peak of what was
// written; the peak does not depend on how long the output ran before and after.
double RecordedLevel(LONG volume)
{
    IDirectSound8* ds = nullptr;
    EXPECT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
    if (!ds)
        return 0;
    ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = 88200;
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    void* data = nullptr;
    DWORD bytes = 0;
    buffer->Lock(0, 0, &data, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
    auto* samples = static_cast<int16_t*>(data);
    for (DWORD i = 0; i < bytes / 2; ++i)
        samples[i] = static_cast<int16_t>(12000 * std::sin(2 * 3.14159265 * 441 * i / 44100.0));
    buffer->Unlock(data, bytes, nullptr, 0);
    buffer->SetVolume(volume);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    buffer->Stop();
    buffer->Release();
    ds->Release();

    std::ifstream file(kWaveFile, std::ios::binary);
    std::vector<char> wave((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_GT(wave.size(), 44u);
    // The 16-bit stereo frames behind the "data" chunk header.
    const std::string chunk = "data";
    auto found = std::search(wave.begin(), wave.end(), chunk.begin(), chunk.end());
    EXPECT_NE(found, wave.end());
    int peak = 0;
    for (size_t i = static_cast<size_t>(found - wave.begin()) + 8; i + 1 < wave.size(); i += 2) {
        int16_t s;
        std::memcpy(&s, &wave[i], 2);
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    return peak;
}

TEST(WaveOutputMix, HalfVolumeIsFifteenDecibelsDown)
{
    ASSERT_TRUE(kWaveSelected);
    double full = RecordedLevel(0);
    double half = RecordedLevel(-1505);
    ASSERT_GT(full, 1000.0);
    EXPECT_NEAR(half / full, std::pow(10.0, -1505 / 2000.0), 0.02);
}

TEST(WaveOutputMix, SilentVolumeWritesSilence) { EXPECT_LT(RecordedLevel(-10000), 2.0); }

} // namespace
