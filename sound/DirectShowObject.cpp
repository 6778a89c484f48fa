#include "DirectShowObject.h"

#include "Utils/Log.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace {

// How long the thread waits for the end of the stream before it looks again whether
// it is still wanted.
constexpr LONG kWaitSlice = 100;

template <class I>
void ReleaseInterface(I*& pointer)
{
    if (pointer)
        pointer->Release();
    pointer = nullptr;
}

} // namespace

DirectShowObject::~DirectShowObject()
{
    Stop();
    EndThread();
    ReleaseGraph();
}

bool DirectShowObject::Setup(const char* fileName)
{
    m_strFileName = fileName ? fileName : "";
    // Rendering the file once tells whether it plays at all, and for how long.
    const bool rendered = BuildGraph();
    if (rendered) {
        m_dDuration = GetDuration();
        m_iState = 1;
    }
    ReleaseGraph();
    return rendered;
}

bool DirectShowObject::BuildGraph()
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(&m_pGraphBuilder));
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "CoCreateInstance(CLSID_FilterGraph) FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    const struct {
        const GUID& iid;
        void** pointer;
        const char* message;
    } queries[] = {
        {IID_IMediaControl, reinterpret_cast<void**>(&m_pMediaControl),
         "m_pGraphBuilder->QueryInterface(IID_IMediaControl) FAILED: %x\n"},
        {IID_IMediaEvent, reinterpret_cast<void**>(&m_pMediaEvent),
         "m_pGraphBuilder->QueryInterface(IID_IMediaEvent) FAILED: %x\n"},
        {IID_IMediaPosition, reinterpret_cast<void**>(&m_pMediaPosition),
         "m_pGraphBuilder->QueryInterface(IID_IMediaPosition) FAILED: %x\n"},
        {IID_IBasicAudio, reinterpret_cast<void**>(&m_pBasicAudio),
         "m_pGraphBuilder->QueryInterface(IID_IBasicAudio) FAILED: %x\n"},
    };
    for (const auto& query : queries) {
        hr = m_pGraphBuilder->QueryInterface(query.iid, query.pointer);
        if (FAILED(hr))
            LogPrintf(&MainLog, query.message, static_cast<unsigned>(hr));
    }
    // File names are UTF-8 here, and reach the graph whole however long they are.
    const int length = MultiByteToWideChar(CP_UTF8, 0, m_strFileName.c_str(), -1, nullptr, 0);
    std::vector<WCHAR> wide(static_cast<size_t>(std::max(length, 1)), 0);
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, m_strFileName.c_str(), -1, wide.data(), length);
    hr = m_pGraphBuilder->RenderFile(wide.data(), nullptr);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "m_pGraphBuilder->RenderFile FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    IVideoWindow* window = nullptr;
    if (SUCCEEDED(m_pGraphBuilder->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)))) {
        window->put_AutoShow(OAFALSE);
        window->Release();
    }
    ApplyVolume();
    return true;
}

void DirectShowObject::ReleaseGraph()
{
    ReleaseInterface(m_pBasicAudio);
    ReleaseInterface(m_pMediaPosition);
    ReleaseInterface(m_pMediaEvent);
    ReleaseInterface(m_pMediaControl);
    ReleaseInterface(m_pGraphBuilder);
}

void DirectShowObject::Rewind()
{
    if (!m_pMediaPosition)
        return;
    HRESULT hr = m_pMediaPosition->put_CurrentPosition(0.0);
    if (FAILED(hr))
        LogPrintf(&MainLog, "m_pMediaPosition->put_CurrentPosition FAILED: %x\n", static_cast<unsigned>(hr));
}

void DirectShowObject::Play(bool looped)
{
    if (m_iState == 0)
        return;
    if (IsPlaying())
        Stop();
    if (!HasGraph() && !BuildGraph()) {
        ReleaseGraph();
        return;
    }
    if (!m_pMediaControl)
        return;
    HRESULT hr = m_pMediaControl->Run();
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "m_pMediaControl->Run FAILED: %x\n", static_cast<unsigned>(hr));
        return;
    }
    m_bLooped = looped;
    m_iState = 2;
    ResumeThread();
}

bool DirectShowObject::Stop()
{
    if (m_iState == 0)
        return false;
    // The thread waits on the graph, so it ends before the graph goes.
    EndThread();
    HRESULT hr = S_OK;
    if (IsPlaying() && m_pMediaControl && FAILED(hr = m_pMediaControl->Stop()))
        LogPrintf(&MainLog, "m_pMediaControl->Stop FAILED: %x\n", static_cast<unsigned>(hr));
    ReleaseGraph();
    m_iState = 1;
    return SUCCEEDED(hr);
}

void DirectShowObject::StopFromThread()
{
    HRESULT hr = m_pMediaControl ? m_pMediaControl->Stop() : S_OK;
    if (FAILED(hr))
        LogPrintf(&MainLog, "m_pMediaControl->Stop FAILED: %x\n", static_cast<unsigned>(hr));
    Rewind();
    m_iState = 1;
}

bool DirectShowObject::ApplyVolume()
{
    if (!m_pBasicAudio)
        return false;
    HRESULT hr = m_pBasicAudio->put_Volume(m_volume.GetOutputVolume());
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "m_pBasicAudio->put_Volume FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

bool DirectShowObject::SetVolume(int percent)
{
    m_volume.SetPercent(percent);
    // Without a graph the volume waits for the next play.
    return m_volume.IsMuted() || !HasGraph() || ApplyVolume();
}

void DirectShowObject::ToggleMute()
{
    m_volume.ToggleMute();
    if (HasGraph())
        ApplyVolume();
}

double DirectShowObject::GetPosition()
{
    REFTIME time = 0;
    HRESULT hr = m_pMediaPosition ? m_pMediaPosition->get_CurrentPosition(&time) : E_FAIL;
    if (m_pMediaPosition && FAILED(hr))
        LogPrintf(&MainLog, "m_pMediaPosition->get_CurrentPosition FAILED: %x\n", static_cast<unsigned>(hr));
    return SUCCEEDED(hr) ? time : 0;
}

double DirectShowObject::GetDuration()
{
    if (!m_pMediaPosition)
        return m_dDuration;
    REFTIME length = 0;
    HRESULT hr = m_pMediaPosition->get_Duration(&length);
    if (FAILED(hr))
        LogPrintf(&MainLog, "m_pMediaPosition->get_Duration FAILED: %x\n", static_cast<unsigned>(hr));
    return SUCCEEDED(hr) ? length : 0;
}

void DirectShowObject::Run()
{
    while (!IsEnding()) {
        if (m_iState != 2) {
            if (!SuspendSelf())
                return;
            continue;
        }
        LONG code = 0;
        HRESULT hr = m_pMediaEvent ? m_pMediaEvent->WaitForCompletion(kWaitSlice, &code) : E_NOINTERFACE;
        if (hr == E_ABORT)
            continue;
        if (FAILED(hr) || code != EC_COMPLETE) {
            // The stream cannot go on (its output went away, say): the track reports
            // stopped, so the player moves on, and the next Play starts the thread again.
            if (FAILED(hr))
                LogPrintf(&MainLog, "m_pMediaEvent->WaitForCompletion FAILED: %x\n", static_cast<unsigned>(hr));
            else
                LogPrintf(&MainLog, "DirectShowObject: the stream was aborted (event %ld)\n", static_cast<long>(code));
            StopFromThread();
            return;
        }
        Rewind();
        if (m_bLooped || m_iState != 2)
            continue;
        StopFromThread();
    }
}
