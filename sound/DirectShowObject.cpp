#include "DirectShowObject.h"

#include "SoundVolume.h"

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
    if (IsPlaying())
        Stop();
    EndThread();
    ReleaseInterface(m_pBasicAudio);
    ReleaseInterface(m_pMediaPosition);
    ReleaseInterface(m_pMediaEvent);
    ReleaseInterface(m_pMediaControl);
    ReleaseInterface(m_pGraphBuilder);
}

bool DirectShowObject::Setup(const char* fileName)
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
    m_iState = 1;
    // File names are UTF-8 here.
    std::vector<WCHAR> wide(MAX_PATH + 1, 0);
    MultiByteToWideChar(CP_UTF8, 0, fileName ? fileName : "", -1, wide.data(), MAX_PATH + 1);
    wide[MAX_PATH] = 0;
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
    return true;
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
    if (!m_pMediaControl)
        return;
    if (IsPlaying())
        Stop();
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
    if (!m_pMediaControl)
        return false;
    if (m_iState == 1)
        return true;
    HRESULT hr = m_pMediaControl->Stop();
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "m_pMediaControl->Stop FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    Rewind();
    m_iState = 1;
    return true;
}

bool DirectShowObject::SetVolume(int percent)
{
    if (!m_pBasicAudio)
        return false;
    if (m_bMuted) {
        m_iStoredVolume = percent;
        return true;
    }
    HRESULT hr = m_pBasicAudio->put_Volume(PercentToVolume(static_cast<unsigned>(std::max(percent, 0))));
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "m_pBasicAudio->put_Volume FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

void DirectShowObject::ToggleMute()
{
    HRESULT hr = S_OK;
    if (!m_bMuted) {
        LONG volume = -10000;
        if (m_pBasicAudio && FAILED(hr = m_pBasicAudio->get_Volume(&volume)))
            LogPrintf(&MainLog, "m_pBasicAudio->get_Volume FAILED: %x\n", static_cast<unsigned>(hr));
        m_iStoredVolume = m_pBasicAudio ? VolumeToPercent(volume) : 0;
        if (m_pBasicAudio && FAILED(hr = m_pBasicAudio->put_Volume(-10000)))
            LogPrintf(&MainLog, "m_pBasicAudio->put_Volume FAILED: %x\n", static_cast<unsigned>(hr));
        m_bMuted = true;
    } else {
        m_bMuted = false;
        if (m_pBasicAudio && FAILED(hr = m_pBasicAudio->put_Volume(
                                        PercentToVolume(static_cast<unsigned>(std::max(m_iStoredVolume, 0))))))
            LogPrintf(&MainLog, "m_pBasicAudio->put_Volume FAILED: %x\n", static_cast<unsigned>(hr));
    }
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
    REFTIME length = 0;
    HRESULT hr = m_pMediaPosition ? m_pMediaPosition->get_Duration(&length) : E_FAIL;
    if (m_pMediaPosition && FAILED(hr))
        LogPrintf(&MainLog, "m_pMediaPosition->get_Duration FAILED: %x\n", static_cast<unsigned>(hr));
    return SUCCEEDED(hr) ? length : 0;
}

void DirectShowObject::Run()
{
    if (!m_pMediaEvent)
        return;
    while (!IsEnding()) {
        if (m_iState != 2) {
            if (!SuspendSelf())
                return;
            continue;
        }
        LONG code = 0;
        HRESULT hr = m_pMediaEvent->WaitForCompletion(kWaitSlice, &code);
        if (hr == E_ABORT)
            continue;
        if (FAILED(hr)) {
            LogPrintf(&MainLog, "m_pMediaEvent->WaitForCompletion FAILED: %x\n", static_cast<unsigned>(hr));
            return;
        }
        if (code != EC_COMPLETE)
            return;
        Rewind();
        if (m_bLooped || m_iState != 2)
            continue;
        hr = m_pMediaControl->Stop();
        if (FAILED(hr))
            LogPrintf(&MainLog, "m_pMediaControl->Stop FAILED: %x\n", static_cast<unsigned>(hr));
        Rewind();
        m_iState = 1;
    }
}
