// A music track played by a DirectShow graph that renders a file. The graph, with its
// output and threads, exists only while the track plays: an idle track of a long
// playlist holds nothing but its file name. The track's thread waits for the end of
// the stream and then rewinds and plays on (looped) or stops the graph.
#pragma once

#include "MutedVolume.h"
#include "ThreadImpl.h"

#include <dshow.h>

#include <atomic>
#include <string>

class DirectShowObject : public CThreadImpl<DirectShowObject> {
public:
    DirectShowObject() = default;
    ~DirectShowObject();

    // Checks that the file can be rendered; false when it cannot.
    bool Setup(const char* fileName);
    void Play(bool looped);
    bool Stop();
    bool SetVolume(int percent);
    void ToggleMute();
    bool IsPlaying() const { return m_iState == 2; }
    bool HasGraph() const { return m_pGraphBuilder != nullptr; }
    double GetPosition();
    double GetDuration();

    void Run();

private:
    bool BuildGraph();
    void ReleaseGraph();
    bool ApplyVolume();
    void Rewind();
    // Stops the graph from the track's thread after the stream failed or ended.
    void StopFromThread();

    std::string m_strFileName;
    double m_dDuration = 0;
    IGraphBuilder* m_pGraphBuilder = nullptr;
    IMediaControl* m_pMediaControl = nullptr;
    IMediaPosition* m_pMediaPosition = nullptr;
    IMediaEvent* m_pMediaEvent = nullptr;
    IBasicAudio* m_pBasicAudio = nullptr;
    CMutedVolume m_volume;
    std::atomic<bool> m_bLooped{false};
    std::atomic<int> m_iState{0};
};
