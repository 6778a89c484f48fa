// An Ogg Vorbis track decoded piece by piece into a DirectSoundStream by a thread of
// its own, which keeps the ring ahead of the play cursor, loops seamlessly, and ends a
// track played once with a short silence.
#pragma once

#include "DirectSoundStream.h"
#include "OggSoundRead.h"
#include "ThreadImpl.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class COggStream : public CThreadImpl<COggStream> {
public:
    enum State { Stopped = 1, PlayingOnce = 2, Draining = 3, PlayingLooped = 4 };

    static constexpr unsigned kPieceBytes = 40960;
    static constexpr unsigned kLowWater = 81920;
    // Failed pieces in a row after which the track stops streaming.
    static constexpr int kMaxFailures = 10;

    COggStream() = default;
    ~COggStream();

    bool Init();
    bool Open(unsigned resourceId, const char* name);
    // One piece into the ring; false when there is no room or the piece failed.
    bool Fill();
    void Play(bool looped);
    void Stop();
    bool IsPlaying() const;
    int GetState() const { return m_iState; }
    double GetPosition();
    double GetDuration();
    DirectSoundStream* GetStream() { return m_pStream.get(); }

    void Run();

private:
    void ResetReader();

    std::unique_ptr<COggSoundRead> m_pReader;
    std::unique_ptr<DirectSoundStream> m_pStream;
    std::vector<BYTE> m_block;
    std::recursive_mutex m_lock;
    std::atomic<int> m_iState{0};
};
