// A music track played by a DirectShow graph that renders a file. Its thread waits for
// the end of the stream and then rewinds and plays on (looped) or stops the graph.
#pragma once

#include "ThreadImpl.h"

#include <dshow.h>

#include <atomic>

class DirectShowObject : public CThreadImpl<DirectShowObject> {
public:
    DirectShowObject() = default;
    ~DirectShowObject();

    // Builds the graph for the file; false when it cannot be rendered.
    bool Setup(const char* fileName);
    void Play(bool looped);
    bool Stop();
    bool SetVolume(int percent);
    void ToggleMute();
    bool IsPlaying() const { return m_iState == 2; }
    double GetPosition();
    double GetDuration();

    void Run();

private:
    void Rewind();

    IGraphBuilder* m_pGraphBuilder = nullptr;
    IMediaControl* m_pMediaControl = nullptr;
    IMediaPosition* m_pMediaPosition = nullptr;
    IMediaEvent* m_pMediaEvent = nullptr;
    IBasicAudio* m_pBasicAudio = nullptr;
    int m_iStoredVolume = 100;
    bool m_bMuted = false;
    std::atomic<bool> m_bLooped{false};
    std::atomic<int> m_iState{0};
};
