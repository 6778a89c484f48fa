#include "NullOutput.h"

#include <dsound.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

WAVEFORMATEX Pcm16(WORD channels, DWORD rate)
{
    WORD align = static_cast<WORD>(channels * 2);
    return {WAVE_FORMAT_PCM, channels, rate, rate * align, align, 16, 0};
}

class DirectSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(NullOutput::kSelected);
        ASSERT_EQ(DirectSoundCreate8(nullptr, &m_ds, nullptr), DS_OK);
        ASSERT_EQ(m_ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    }
    void TearDown() override
    {
        if (m_ds)
            m_ds->Release();
    }

    IDirectSoundBuffer* Create(DWORD flags, DWORD bytes, WAVEFORMATEX format, HRESULT expected = DS_OK)
    {
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = flags;
        desc.dwBufferBytes = bytes;
        desc.lpwfxFormat = &format;
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(m_ds->CreateSoundBuffer(&desc, &buffer, nullptr), expected);
        return buffer;
    }

    IDirectSound8* m_ds = nullptr;
};

bool WaitFor(const std::function<bool()>& done, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 5) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST_F(DirectSoundTest, RejectsFormatsAndSizesItCannotPlay)
{
    WAVEFORMATEX bad = Pcm16(2, 44100);
    bad.wBitsPerSample = 24;
    bad.nBlockAlign = 6;
    EXPECT_EQ(Create(DSBCAPS_CTRLVOLUME, 600, bad, DSERR_BADFORMAT), nullptr);
    EXPECT_EQ(Create(DSBCAPS_CTRLVOLUME, 0, Pcm16(2, 44100), DSERR_INVALIDPARAM), nullptr);
    EXPECT_EQ(Create(DSBCAPS_CTRLVOLUME, 6, Pcm16(2, 44100), DSERR_INVALIDPARAM), nullptr);
}

TEST_F(DirectSoundTest, ControlsNeedTheirCapabilityFlag)
{
    IDirectSoundBuffer* buffer = Create(0, 4410, Pcm16(1, 44100));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(buffer->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
    void* object = nullptr;
    EXPECT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, &object), E_NOINTERFACE);
    buffer->Release();

    buffer = Create(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY, 4410, Pcm16(1, 44100));
    LONG volume = 1;
    EXPECT_EQ(buffer->SetVolume(-625), DS_OK);
    EXPECT_EQ(buffer->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, -625);
    EXPECT_EQ(buffer->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetFrequency(22050), DS_OK);
    DWORD frequency = 0;
    EXPECT_EQ(buffer->GetFrequency(&frequency), DS_OK);
    EXPECT_EQ(frequency, 22050u);
    buffer->Release();
}

TEST_F(DirectSoundTest, LockWrapsAroundTheEndOfTheBuffer)
{
    IDirectSoundBuffer* buffer = Create(DSBCAPS_CTRLVOLUME, 4000, Pcm16(2, 44100));
    void *first = nullptr, *second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    ASSERT_EQ(buffer->Lock(3000, 2000, &first, &firstBytes, &second, &secondBytes, 0), DS_OK);
    EXPECT_EQ(firstBytes, 1000u);
    EXPECT_EQ(secondBytes, 1000u);
    EXPECT_EQ(static_cast<BYTE*>(first) - static_cast<BYTE*>(second), 3000);
    EXPECT_EQ(buffer->Unlock(first, firstBytes, second, secondBytes), DS_OK);
    EXPECT_EQ(buffer->Lock(4000, 4, &first, &firstBytes, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    buffer->Release();
}

TEST_F(DirectSoundTest, OneShotPlaysToItsEndAndLoopingPlaysOn)
{
    // A tenth of a second of silence.
    IDirectSoundBuffer* once = Create(DSBCAPS_CTRLVOLUME, 17640, Pcm16(2, 44100));
    IDirectSoundBuffer* looped = Create(DSBCAPS_CTRLVOLUME, 17640, Pcm16(2, 44100));
    ASSERT_EQ(once->Play(0, 0, 0), DS_OK);
    ASSERT_EQ(looped->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    DWORD status = 0;
    ASSERT_EQ(once->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, static_cast<DWORD>(DSBSTATUS_PLAYING));
    EXPECT_TRUE(WaitFor([&] { return once->GetStatus(&status) == DS_OK && status == 0; }, 2000));
    looped->GetStatus(&status);
    EXPECT_EQ(status, static_cast<DWORD>(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
    DWORD play = 1;
    once->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 0u) << "a finished buffer starts again from its beginning";
    EXPECT_EQ(looped->Stop(), DS_OK);
    looped->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    once->Release();
    looped->Release();
}

TEST_F(DirectSoundTest, PlayCursorMovesWhilePlayingAndStaysWhenStopped)
{
    IDirectSoundBuffer* buffer = Create(DSBCAPS_CTRLVOLUME, 176400, Pcm16(2, 44100));
    ASSERT_EQ(buffer->SetCurrentPosition(40000), DS_OK);
    DWORD play = 0, write = 0;
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 40000u);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_TRUE(WaitFor([&] { return buffer->GetCurrentPosition(&play, &write) == DS_OK && play > 40000; }, 2000));
    buffer->Stop();
    DWORD stopped = 0;
    buffer->GetCurrentPosition(&stopped, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    buffer->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, stopped);
    EXPECT_EQ(buffer->SetCurrentPosition(176400), DSERR_INVALIDPARAM);
    buffer->Release();
}

TEST_F(DirectSoundTest, LostBuffersRefusePlayUntilRestored)
{
    IDirectSoundBuffer* buffer = Create(DSBCAPS_CTRLVOLUME, 4410, Pcm16(1, 44100));
    DirectSoundLoseBuffers(m_ds);
    DWORD status = 0;
    buffer->GetStatus(&status);
    EXPECT_EQ(status, static_cast<DWORD>(DSBSTATUS_BUFFERLOST));
    EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_BUFFERLOST);
    void* data = nullptr;
    DWORD bytes = 0;
    EXPECT_EQ(buffer->Lock(0, 4, &data, &bytes, nullptr, nullptr, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(buffer->Restore(), DS_OK);
    EXPECT_EQ(buffer->Play(0, 0, 0), DS_OK);
    buffer->Release();
}

TEST_F(DirectSoundTest, PrimaryBufferGivesTheListener)
{
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME;
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(m_ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    IDirectSound3DListener* listener = nullptr;
    ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)), S_OK);
    WAVEFORMATEX format = Pcm16(2, 44100);
    EXPECT_EQ(primary->SetFormat(&format), DS_OK);
    WAVEFORMATEX read{};
    primary->GetFormat(&read, sizeof(read), nullptr);
    EXPECT_EQ(read.nAvgBytesPerSec, 176400u);

    DS3DLISTENER parameters{};
    parameters.dwSize = sizeof(parameters);
    ASSERT_EQ(listener->GetAllParameters(&parameters), DS_OK);
    EXPECT_FLOAT_EQ(parameters.flRolloffFactor, 1.0f);
    EXPECT_FLOAT_EQ(parameters.vOrientFront.z, 1.0f);
    parameters.vPosition = {1, 2, 3};
    parameters.flDopplerFactor = 0;
    EXPECT_EQ(listener->SetAllParameters(&parameters, DS3D_IMMEDIATE), DS_OK);
    EXPECT_EQ(listener->SetRolloffFactor(2.5f, DS3D_IMMEDIATE), DS_OK);
    EXPECT_EQ(listener->SetDistanceFactor(0.5f, DS3D_IMMEDIATE), DS_OK);
    DS3DLISTENER back{};
    back.dwSize = sizeof(back);
    listener->GetAllParameters(&back);
    EXPECT_FLOAT_EQ(back.vPosition.z, 3.0f);
    EXPECT_FLOAT_EQ(back.flRolloffFactor, 2.5f);
    EXPECT_FLOAT_EQ(back.flDistanceFactor, 0.5f);
    listener->Release();
    primary->Release();
}

TEST_F(DirectSoundTest, ThreeDimensionalBufferKeepsItsParameters)
{
    IDirectSoundBuffer* buffer = Create(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D, 4410, Pcm16(1, 44100));
    IDirectSound3DBuffer* spatial = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&spatial)), S_OK);
    DS3DBUFFER parameters{};
    parameters.dwSize = sizeof(parameters);
    ASSERT_EQ(spatial->GetAllParameters(&parameters), DS_OK);
    EXPECT_FLOAT_EQ(parameters.flMinDistance, 1.0f);
    parameters.vPosition = {1, 3, 2};
    parameters.flMinDistance = 5;
    parameters.flMaxDistance = 100000;
    EXPECT_EQ(spatial->SetAllParameters(&parameters, DS3D_IMMEDIATE), DS_OK);
    parameters.flMinDistance = 0;
    EXPECT_EQ(spatial->SetAllParameters(&parameters, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    D3DVECTOR position{};
    spatial->GetPosition(&position);
    EXPECT_FLOAT_EQ(position.y, 3.0f);
    float distance = 0;
    spatial->GetMinDistance(&distance);
    EXPECT_FLOAT_EQ(distance, 5.0f);
    spatial->Release();
    buffer->Release();
}

TEST_F(DirectSoundTest, EnumerationStartsWithTheDefaultDevice)
{
    std::vector<std::string> names;
    DirectSoundEnumerateA(
        [](GUID*, LPCSTR description, LPCSTR, LPVOID context) -> BOOL {
            static_cast<std::vector<std::string>*>(context)->push_back(description);
            return TRUE;
        },
        &names);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "Primary Sound Driver");
}

} // namespace
