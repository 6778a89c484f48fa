// The filter graph: a decoder for the rendered file and a renderer that streams its
// frames into a one-second looping DirectSound buffer from a thread of its own.
#pragma once

#include "AudioDecoder.h"
#include "dshow.h"

#include <dsound.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CFilterGraph final : public IGraphBuilder,
                           public IMediaControl,
                           public IMediaPosition,
                           public IMediaEvent,
                           public IBasicAudio {
public:
    CFilterGraph() = default;

    HRESULT QueryInterface(const GUID& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT RenderFile(const WCHAR* file, const WCHAR* playList) override;

    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(LONG timeout, OAFilterState* state) override;

    HRESULT get_Duration(REFTIME* length) override;
    HRESULT put_CurrentPosition(REFTIME time) override;
    HRESULT get_CurrentPosition(REFTIME* time) override;

    HRESULT WaitForCompletion(LONG timeout, LONG* eventCode) override;

    HRESULT put_Volume(LONG volume) override;
    HRESULT get_Volume(LONG* volume) override;
    HRESULT put_Balance(LONG balance) override;
    HRESULT get_Balance(LONG* balance) override;

private:
    ~CFilterGraph();
    void Pump();
    // Called under the lock.
    void Refill();
    // False when the output went away for good; a ring lost for a moment starts afresh.
    bool KeepOutput();
    void ResetRing();
    double Position() const;

    std::atomic<ULONG> m_refs{1};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unique_ptr<CAudioDecoder> m_decoder;
    IDirectSound8* m_pDirectSound = nullptr;
    IDirectSoundBuffer* m_pBuffer = nullptr;
    DWORD m_dwRingBytes = 0;
    DWORD m_dwBlockAlign = 0;
    OAFilterState m_state = State_Stopped;
    DWORD m_dwWritePos = 0;
    DWORD m_dwLastCursor = 0;
    // Bytes written into the ring and played from it since the last reset; their
    // difference tells a full ring from an empty one.
    unsigned long long m_written = 0;
    unsigned long long m_played = 0;
    unsigned long long m_endOfData = 0; // bytes of sound before the closing silence
    bool m_bDecoderDone = false;
    bool m_bAtEnd = false; // everything was played; the graph runs on, silent
    bool m_bCompletePending = false;
    bool m_bAbortPending = false; // the output went away; reported once, as EC_ERRORABORT
    bool m_bQuit = false;
    double m_dBasePosition = 0;
    LONG m_lVolume = 0;
    LONG m_lBalance = 0;
    std::vector<int16_t> m_block;
    std::thread m_pump;
};
