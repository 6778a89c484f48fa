#include "SoundFixtures.h"

#include "OggVorbisEncoder.h"
#include "SoundDevice.h"
#include "SoundObject.h"
#include "SoundVolume.h"

#include "Scene/Object.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

using namespace SoundFixtures;

namespace {

class SoundObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kNullOutput);
        ASSERT_EQ(InitDirectSound(nullptr), S_OK);
    }
    void TearDown() override
    {
        m_sounds.clear();
        ReleaseDirectSound();
    }

    SoundObject* Load(const std::string& path, int kind, bool control3D)
    {
        m_sounds.push_back(std::make_unique<SoundObject>());
        EXPECT_EQ(m_sounds.back()->Create(0, path.c_str(), kind, control3D, false), S_OK) << path;
        return m_sounds.back().get();
    }

    // A mono 16-bit sound of the given length.
    std::string WaveOf(const char* name, float seconds)
    {
        return Write(name, Wave(PcmFormat(1, 22050, 16), Pattern(static_cast<size_t>(seconds * 22050) * 2)));
    }

    std::vector<std::unique_ptr<SoundObject>> m_sounds;
};

TEST(SoundVolume, PercentAndHundredthsOfADecibel)
{
    const struct {
        unsigned percent;
        LONG volume;
        int back;
    } cases[] = {{100, 0, 100},   {75, -625, 75}, {50, -1505, 50}, {25, -3010, 25},
                 {10, -5000, 10}, {1, -10000, 0}, {0, -10000, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(PercentToVolume(c.percent), c.volume) << c.percent;
        EXPECT_EQ(VolumeToPercent(c.volume), c.back) << c.percent;
    }
}

TEST_F(SoundObjectTest, VolumesReachTheBuffer)
{
    SoundObject* sound = Load(WaveOf("volume.wav", 0.05f), 0, false);
    for (unsigned percent : {100u, 75u, 50u, 25u, 10u, 0u}) {
        ASSERT_EQ(sound->SetVolume(percent), S_OK);
        LONG volume = 1;
        sound->m_pDSBuffer->GetVolume(&volume);
        EXPECT_EQ(volume, PercentToVolume(percent));
        EXPECT_EQ(sound->GetVolume(), percent);
    }
    // A range maps the percent first; the percent asked for is what is kept.
    sound->m_uVolumeLow = 20;
    sound->m_uVolumeHigh = 60;
    ASSERT_EQ(sound->SetVolume(50), S_OK);
    EXPECT_EQ(sound->GetVolume(), 40u);
    EXPECT_EQ(sound->m_uVolume, 50u);
}

TEST_F(SoundObjectTest, MuteKeepsTheVolumeAskedForUntilUnmuted)
{
    SoundObject* sound = Load(WaveOf("mute.wav", 0.05f), 0, false);
    SoundObject::ToggleMuteAll();
    EXPECT_EQ(sound->GetVolume(), 0u);
    EXPECT_EQ(sound->SetVolume(30), E_FAIL);
    EXPECT_EQ(sound->GetVolume(), 0u);
    SoundObject::ToggleMuteAll();
    EXPECT_EQ(sound->GetVolume(), 30u);
}

TEST_F(SoundObjectTest, NameComesFromTheIdWhenEmpty)
{
    SoundObject sound;
    EXPECT_EQ(sound.Create(7, "", 1, false, false), S_OK);
    EXPECT_EQ(sound.m_strName, "Sound id 7");
    EXPECT_GT(sound.m_fLength, 0.0f);
}

TEST_F(SoundObjectTest, PlayRepeatedPlaysBackToBack)
{
    SoundObject* sound = Load(WaveOf("repeat.wav", 0.03f), 0, false);
    for (int count : {3, 1, 0}) {
        ASSERT_EQ(sound->PlayRepeated(count), S_OK);
        int starts = 1;
        for (int frame = 0; frame < 400 && sound->m_iRemainingPlays > 0; ++frame) {
            int before = sound->m_iRemainingPlays;
            SoundObject::UpdateAll();
            if (sound->m_iRemainingPlays > 0 && sound->m_iRemainingPlays < before)
                ++starts;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(sound->m_iRemainingPlays, 0);
        EXPECT_EQ(starts, count > 1 ? count : 1) << count;
    }
}

TEST_F(SoundObjectTest, PlayPositionNeedsA3DBufferAndAPositionInside)
{
    SoundObject* plain = Load(WaveOf("plain.wav", 0.1f), 0, false);
    EXPECT_EQ(plain->SetPlayPosition(0), E_FAIL);
    SoundObject* spatial = Load(WaveOf("spatial.wav", 0.1f), 0, true);
    EXPECT_FLOAT_EQ(spatial->m_fLength, 0.1f);
    EXPECT_EQ(spatial->SetPlayPosition(spatial->m_fLength), E_FAIL);
    ASSERT_EQ(spatial->SetPlayPosition(0.05f), S_OK);
    DWORD play = 0;
    spatial->m_pDSBuffer->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 2204u);
}

TEST_F(SoundObjectTest, PlayingA3DSoundAgainStartsItOver)
{
    SoundObject* spatial = Load(WaveOf("restart.wav", 2.0f), 0, true);
    ASSERT_EQ(spatial->PlayBuffer(false), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    DWORD before = 0, after = 0;
    spatial->m_pDSBuffer->GetCurrentPosition(&before, nullptr);
    ASSERT_GT(before, 0u);
    ASSERT_EQ(spatial->PlayBuffer(false), S_OK);
    spatial->m_pDSBuffer->GetCurrentPosition(&after, nullptr);
    EXPECT_LT(after, before);
    EXPECT_EQ(spatial->m_iRemainingPlays, 1);
    spatial->Stop();
    EXPECT_EQ(spatial->m_bPlaying, 0);
}

TEST_F(SoundObjectTest, AttachedObjectMovesTheSoundWithYAndZSwapped)
{
    Object emitter("Dummy_sound_owl01");
    D3DXMATRIX place;
    D3DXMatrixTranslation(&place, 1, 2, 3);
    emitter.SetLocalMatrix(place);
    D3DXMATRIX root;
    D3DXMatrixIdentity(&root);
    emitter.UpdateTransform(root);
    SoundObject* sound = Load(WaveOf("attached.wav", 0.05f), 0, true);
    sound->m_pAttachedObject = &emitter;
    sound->Update();
    D3DVECTOR position{};
    sound->m_pDS3DBuffer->GetPosition(&position);
    EXPECT_FLOAT_EQ(position.x, 1);
    EXPECT_FLOAT_EQ(position.y, 3);
    EXPECT_FLOAT_EQ(position.z, 2);
    EXPECT_FLOAT_EQ(sound->m_vPosition.y, 2);

    ASSERT_EQ(sound->SetObjectProperties(D3DXVECTOR3(4, 5, 6), D3DXVECTOR3(0, 0, 1), 0.0f), S_OK);
    DS3DBUFFER parameters{};
    parameters.dwSize = sizeof(parameters);
    sound->m_pDS3DBuffer->GetAllParameters(&parameters);
    EXPECT_FLOAT_EQ(parameters.vPosition.y, 6);
    EXPECT_FLOAT_EQ(parameters.vVelocity.y, 1);
    EXPECT_FLOAT_EQ(parameters.flMaxDistance, 100000);
    EXPECT_GT(parameters.flMinDistance, 0);
}

TEST_F(SoundObjectTest, LostBufferIsRefilledBeforeItPlays)
{
    const std::vector<uint8_t> data = Pattern(4410);
    SoundObject* sound = Load(Write("lost.wav", Wave(PcmFormat(1, 22050, 16), data)), 0, false);
    DirectSoundLoseBuffers(g_pDS);
    ASSERT_EQ(sound->PlayBuffer(false), S_OK);
    sound->Stop();
    void* bytes = nullptr;
    DWORD size = 0;
    ASSERT_EQ(sound->m_pDSBuffer->Lock(0, 0, &bytes, &size, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    ASSERT_EQ(size, data.size());
    EXPECT_EQ(std::memcmp(bytes, data.data(), size), 0);
    sound->m_pDSBuffer->Unlock(bytes, size, nullptr, 0);
}

TEST_F(SoundObjectTest, GoneOutputIsNotDecodedAgainOnEveryPlay)
{
    // Every decoded piece reports progress, so the handler counts decoding.
    struct Counter : SoundObject::CLoadingProgressHandler {
        void OnLoadingProgress(int, int) override { ++m_iCalls; }
        int m_iCalls = 0;
    } counter;
    const std::vector<uint8_t> data = Pattern(4410);
    SoundObject* sound = Load(Write("gone.wav", Wave(PcmFormat(1, 22050, 16), data)), 0, false);
    g_pSoundLoadingProgressHandler = &counter;
    DirectSoundSetOutputRemoved(g_pDS, TRUE);
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_EQ(sound->PlayBuffer(false), DSERR_BUFFERLOST);
    EXPECT_EQ(counter.m_iCalls, 0);
    DirectSoundSetOutputRemoved(g_pDS, FALSE);
    EXPECT_EQ(sound->PlayBuffer(false), S_OK);
    g_pSoundLoadingProgressHandler = nullptr;
    EXPECT_GT(counter.m_iCalls, 0) << "refilled once the output is back";
    sound->Stop();
    void* bytes = nullptr;
    DWORD size = 0;
    ASSERT_EQ(sound->m_pDSBuffer->Lock(0, 0, &bytes, &size, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(std::memcmp(bytes, data.data(), data.size()), 0);
    sound->m_pDSBuffer->Unlock(bytes, size, nullptr, 0);
}

TEST_F(SoundObjectTest, LostPageDoesNotSilenceTheSound)
{
    std::vector<unsigned char> ogg = EncodeOggVorbis(Tone(20 * 22050, 1, 22050), 1, 22050, 0.1f);
    DamagePage(ogg, 5);
    SoundObject* sound = Load(WriteOgg("lost-page-sound.ogg", ogg), 1, false);
    EXPECT_NE(sound->m_pDSBuffer, nullptr);
    EXPECT_EQ(sound->PlayBuffer(false), S_OK);
}

TEST_F(SoundObjectTest, SoundTooLongForOneBufferIsRefused)
{
    std::vector<unsigned char> ogg = EncodeOggVorbis(Tone(5 * 22050, 1, 22050), 1, 22050, 0.1f);
    ClaimFrames(ogg, 200000000);
    const std::string path = WriteOgg("too-long.ogg", ogg);
    SoundObject sound;
    EXPECT_EQ(sound.Create(0, path.c_str(), 1, false, false), E_OUTOFMEMORY);
    EXPECT_EQ(sound.m_pDSBuffer, nullptr);
    EXPECT_NE(MainLog.GetText().find(" is too long to be held in one buffer\n"), std::string::npos);
}

TEST_F(SoundObjectTest, FailedFillIsReportedAndLeavesNoBuffer)
{
    // An Ogg stream whose middle pages are damaged: decoding fails part-way.
    std::vector<unsigned char> ogg = EncodeOggVorbis(Tone(60000, 1, 22050), 1, 22050, 0.1f);
    for (size_t i = ogg.size() / 3; i < ogg.size() / 3 + 2000; ++i)
        ogg[i] ^= 0x5A;
    std::string path = Write("damaged.ogg", std::vector<uint8_t>(ogg.begin(), ogg.end()));
    SoundObject sound;
    EXPECT_TRUE(FAILED(sound.Create(0, path.c_str(), 1, true, false)));
    EXPECT_EQ(sound.m_pDSBuffer, nullptr);
    EXPECT_EQ(sound.PlayBuffer(true), E_FAIL);
    EXPECT_EQ(sound.SetVolume(50), E_FAIL);
    sound.Stop();
    sound.Update();
}

TEST_F(SoundObjectTest, MissingFilesAndReaderKindsFailCleanly)
{
    SoundObject missing, badKind;
    EXPECT_EQ(missing.Create(0, Path("absent.ogg").c_str(), 1, true, false), E_FAIL);
    EXPECT_EQ(badKind.Create(0, WaveOf("kind.wav", 0.01f).c_str(), 5, false, false), E_FAIL);
    EXPECT_EQ(missing.PlayRepeated(2), E_FAIL);
}

TEST(SoundWithoutDevice, CreateFailsAndEverythingStaysSilent)
{
    SoundObject sound;
    EXPECT_EQ(sound.Create(0, "anything.ogg", 1, true, false), E_FAIL);
    EXPECT_NE(MainLog.GetText().find("  SoundObject error: No DirectSound interface\n"), std::string::npos);
    EXPECT_EQ(sound.PlayBuffer(false), E_FAIL);
    EXPECT_EQ(sound.GetVolume(), 0u);
}

} // namespace
