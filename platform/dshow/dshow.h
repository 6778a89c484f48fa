// DirectShow as the music code calls it: a filter graph that renders one audio file.
//
// CoCreateInstance makes only CLSID_FilterGraph. RenderFile opens the named file as a
// file and nothing else (no URLs, no plug-ins, nothing run): Ogg Vorbis through
// vorbisfile, MP3 through libmpg123, and WAV, FLAC and the other formats libsndfile
// reads through libsndfile. The decoded sound plays through the DirectSound layer.
// The graph offers IMediaControl (run, pause, stop), IMediaPosition (position and
// duration in seconds), IMediaEvent (the end of the stream as EC_COMPLETE) and
// IBasicAudio (volume in hundredths of a decibel, balance). It has no video, so
// IVideoWindow is not offered. Left out: filters, pins, clocks, rates, playlists.
#pragma once

#include <windows.h>

#ifndef INFINITE
#define INFINITE 0xFFFFFFFF
#endif
#ifndef CLSCTX_INPROC_SERVER
#define CLSCTX_INPROC_SERVER 0x1
#endif

#define EC_COMPLETE 0x01
#define EC_USERABORT 0x02
#define EC_ERRORABORT 0x03
#define OATRUE (-1)
#define OAFALSE 0
#define VFW_E_WRONG_STATE ((HRESULT)0x80040227L)
#define VFW_E_NOT_FOUND ((HRESULT)0x80040216L)
#define VFW_E_UNSUPPORTED_STREAM ((HRESULT)0x80040265L)
#define VFW_E_CANNOT_RENDER ((HRESULT)0x80040218L)
#define VFW_S_AUDIO_NOT_RENDERED ((HRESULT)0x00040258L)

typedef double REFTIME;
typedef long OAFilterState;
typedef LONG_PTR OAEVENT;

extern const GUID CLSID_FilterGraph;
extern const GUID IID_IGraphBuilder;
extern const GUID IID_IMediaControl;
extern const GUID IID_IMediaEvent;
extern const GUID IID_IMediaPosition;
extern const GUID IID_IBasicAudio;
extern const GUID IID_IVideoWindow;

// Every interface of the graph answers for the same object.
struct IGraphUnknown {
    virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IGraphUnknown() = default;
};

struct IGraphBuilder : IGraphUnknown {
    // S_OK, or VFW_E_NOT_FOUND / VFW_E_UNSUPPORTED_STREAM; a second file is refused.
    virtual HRESULT RenderFile(const WCHAR* file, const WCHAR* playList) = 0;

protected:
    ~IGraphBuilder() = default;
};

struct IMediaControl : IGraphUnknown {
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG timeout, OAFilterState* state) = 0;

protected:
    ~IMediaControl() = default;
};

// The filter states GetState reports.
#define State_Stopped 0
#define State_Paused 1
#define State_Running 2

struct IMediaPosition : IGraphUnknown {
    virtual HRESULT get_Duration(REFTIME* length) = 0;
    virtual HRESULT put_CurrentPosition(REFTIME time) = 0;
    virtual HRESULT get_CurrentPosition(REFTIME* time) = 0;

protected:
    ~IMediaPosition() = default;
};

struct IMediaEvent : IGraphUnknown {
    // Waits for the end of the stream while the graph runs: S_OK with EC_COMPLETE, or
    // with EC_ERRORABORT when the output went away and the stream cannot go on, or
    // E_ABORT when the time-out passed first (milliseconds, INFINITE for none).
    // Each end of the stream is reported once.
    virtual HRESULT WaitForCompletion(LONG timeout, LONG* eventCode) = 0;

protected:
    ~IMediaEvent() = default;
};

struct IBasicAudio : IGraphUnknown {
    virtual HRESULT put_Volume(LONG volume) = 0;
    virtual HRESULT get_Volume(LONG* volume) = 0;
    virtual HRESULT put_Balance(LONG balance) = 0;
    virtual HRESULT get_Balance(LONG* balance) = 0;

protected:
    ~IBasicAudio() = default;
};

struct IVideoWindow : IGraphUnknown {
    virtual HRESULT put_AutoShow(LONG autoShow) = 0;

protected:
    ~IVideoWindow() = default;
};

HRESULT CoCreateInstance(const GUID& classId, void* outer, DWORD context, const GUID& iid, void** object);
