// A three-second DirectSound ring buffer that a decoder writes ahead of the play
// cursor. Its watch thread stops the buffer when playback has caught up with the data
// written (an underrun, or the end of a track), under the owner's lock.
#pragma once

#include "MutedVolume.h"
#include "ThreadImpl.h"

#include <dsound.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class DirectSoundStream : public CThreadImpl<DirectSoundStream> {
public:
    // ownerLock guards the ring's writes; the watcher takes it to stop the buffer.
    explicit DirectSoundStream(std::recursive_mutex& ownerLock);
    ~DirectSoundStream();

    // Creates the ring for the format (3 seconds); false without g_pDS or on failure.
    bool Create(const WAVEFORMATEX& format);
    // Free bytes: the ring size less what was written and not yet played.
    unsigned GetAvailableSize();
    bool AddSoundData(const BYTE* data, unsigned size);
    bool Play();
    bool Stop();
    bool SetVolume(int percent);
    int GetVolume();
    void ToggleMute();
    bool IsBufferPlaying();
    bool HasEnded() const { return m_bEnded; }
    int GetState() const { return m_iState; }
    unsigned GetRingSize() const { return m_dsbCaps.dwBufferBytes; }
    const WAVEFORMATEX& GetFormat() const { return m_wfxFormat; }

    void Run();

private:
    bool ApplyVolume();

    std::recursive_mutex& m_ownerLock;
    IDirectSoundBuffer* m_pSoundBuffer = nullptr;
    DSBCAPS m_dsbCaps{};
    WAVEFORMATEX m_wfxFormat{};
    DWORD m_dwWritePosition = 0;
    CMutedVolume m_volume;
    std::atomic<bool> m_bEnded{false};
    // 64 bits: a looped track runs for days, and 32 bits of bytes last under seven hours.
    std::atomic<uint64_t> m_ullBytesWritten{0};
    std::atomic<DWORD> m_dwStartTime{0};
    std::atomic<int> m_iState{0};
    // The play cursor as last seen and the bytes played since the last Play or Stop.
    DWORD m_dwLastCursor = 0;
    uint64_t m_ullBytesPlayed = 0;
};
