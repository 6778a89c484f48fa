#include "SoundDevice.h"

#include "Utils/Log.h"

#include <dxerr.h>

IDirectSound8* g_pDS = nullptr;
IDirectSoundBuffer* g_pDSBPrimary = nullptr;
IDirectSound3DListener* g_pDSListener = nullptr;
DS3DLISTENER g_dsListenerParams = {sizeof(DS3DLISTENER), {}, {}, {}, {}, 0, 0, 0};
DSCAPS g_dsCaps = {sizeof(DSCAPS), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
D3DVECTOR g_vListenerPosition = {0, 0, 0};

namespace {

BOOL CALLBACK LogSoundDevice(GUID*, LPCSTR description, LPCSTR module, LPVOID)
{
    LogPrintf(&MainLog, " Sound device: %s\n", description);
    LogPrintf(&MainLog, " Device module: %s\n", module);
    return TRUE;
}

void LogCaps()
{
    static const struct {
        DWORD flag;
        const char* text;
    } kFlags[] = {
        {DSCAPS_EMULDRIVER, "  is being emulated through the waveform-audio functions\n"},
        {DSCAPS_PRIMARY16BIT, "  supports primary sound buffers with 16-bit samples\n"},
        {DSCAPS_PRIMARYSTEREO, "  supports stereo primary buffers\n"},
        {DSCAPS_SECONDARY16BIT, "  supports hardware-mixed secondary sound buffers with 16-bit samples\n"},
        {DSCAPS_SECONDARYSTEREO, "  supports hardware-mixed stereo secondary buffers\n"},
    };
    LogPrintf(&MainLog, " Sound device parameters:\n");
    for (const auto& entry : kFlags)
        if (g_dsCaps.dwFlags & entry.flag)
            LogPrintf(&MainLog, "%s", entry.text);
    LogPrintf(&MainLog, "  supports sample rates from %u Hz to %u Hz\n", g_dsCaps.dwMinSecondarySampleRate,
              g_dsCaps.dwMaxSecondarySampleRate);
    LogPrintf(&MainLog, "  number of unallocated static buffers %u\n", g_dsCaps.dwFreeHwMixingStaticBuffers);
    LogPrintf(&MainLog, "  maximum number of static buffers %u\n", g_dsCaps.dwMaxHwMixingStaticBuffers);
    LogPrintf(&MainLog, "  number of unallocated 3-D buffers %u\n", g_dsCaps.dwFreeHw3DStaticBuffers);
    LogPrintf(&MainLog, "  maximum number of static 3-D buffers %u\n", g_dsCaps.dwMaxHw3DStaticBuffers);
}

} // namespace

HRESULT InitDirectSound(HWND window)
{
    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "  InitDirectSound error: CoInitialize returned %s\n", DXGetErrorStringA(hr));
        return hr;
    }
    DirectSoundEnumerateA(LogSoundDevice, nullptr);
    hr = DirectSoundCreate8(nullptr, &g_pDS, nullptr);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "  InitDirectSound error: DirectSoundCreate8 returned %s\n", DXGetErrorStringA(hr));
        return hr;
    }
    g_dsCaps.dwSize = sizeof(DSCAPS);
    hr = g_pDS->GetCaps(&g_dsCaps);
    if (FAILED(hr))
        LogPrintf(&MainLog, "  GetSoundDeviceBufferCaps error: GetCaps returned %s\n", DXGetErrorStringA(hr));
    LogCaps();
    LogPrintf(&MainLog, "%s\n", GetSoundDeviceSpeakerConfig().c_str());

    hr = g_pDS->SetCooperativeLevel(window, DSSCL_PRIORITY);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "  InitDirectSound error: SetCooperativeLevel returned %s\n", DXGetErrorStringA(hr));
        return hr;
    }
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(DSBUFFERDESC);
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME;
    desc.guid3DAlgorithm = GUID_NULL;
    hr = g_pDS->CreateSoundBuffer(&desc, &g_pDSBPrimary, nullptr);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "  InitDirectSound error: CreateSoundBuffer with DSBCAPS_CTRLVOLUME returned %s\n",
                  DXGetErrorStringA(hr));
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
        hr = g_pDS->CreateSoundBuffer(&desc, &g_pDSBPrimary, nullptr);
        if (FAILED(hr)) {
            LogPrintf(&MainLog, "  InitDirectSound error: CreateSoundBuffer returned %s\n", DXGetErrorStringA(hr));
            return hr;
        }
    }
    hr = g_pDSBPrimary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&g_pDSListener));
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "  InitDirectSound error: QueryInterface( IID_IDirectSound3DListener8 ) returned %s\n",
                  DXGetErrorStringA(hr));
        return hr;
    }
    g_dsListenerParams.dwSize = sizeof(DS3DLISTENER);
    g_pDSListener->GetAllParameters(&g_dsListenerParams);
    g_vListenerPosition = {0, 0, 0};

    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    hr = g_pDSBPrimary->SetFormat(&format);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "  InitDirectSound error: SetFormat returned %s\n", DXGetErrorStringA(hr));
        return hr;
    }
    return S_OK;
}

std::string GetSoundDeviceSpeakerConfig()
{
    DWORD config = 0;
    HRESULT hr = g_pDS ? g_pDS->GetSpeakerConfig(&config) : E_FAIL;
    if (FAILED(hr)) {
        if (g_pDS)
            LogPrintf(&MainLog, "  GetSoundDeviceSpeakerConfig error: GetSpeakerConfig returned %s\n",
                      DXGetErrorStringA(hr));
        return "unknown speaker config";
    }
    switch (DSSPEAKER_CONFIG(config)) {
    case DSSPEAKER_DIRECTOUT:
        return "The audio is passed through directly, without being configured for speakers.";
    case DSSPEAKER_HEADPHONE:
        return "The audio is played through headphones.";
    case DSSPEAKER_MONO:
        return "The audio is played through a single speaker.";
    case DSSPEAKER_QUAD:
        return "The audio is played through quadraphonic speakers.";
    case DSSPEAKER_STEREO: {
        std::string text = "The audio is played through stereo speakers.\n";
        switch (DSSPEAKER_GEOMETRY(config)) {
        case DSSPEAKER_GEOMETRY_WIDE:
            return text + "The speakers are directed over an arc of 20 degrees.";
        case DSSPEAKER_GEOMETRY_NARROW:
            return text + "The speakers are directed over an arc of 10 degrees.";
        case DSSPEAKER_GEOMETRY_MIN:
            return text + "The speakers are directed over an arc of 5 degrees.";
        case DSSPEAKER_GEOMETRY_MAX:
            return text + "The speakers are directed over an arc of 180 degrees.";
        default:
            return text;
        }
    }
    case DSSPEAKER_SURROUND:
        return "The audio is played through surround speakers.";
    case DSSPEAKER_5POINT1:
        return "The audio is played through a speaker arrangement of five surround speakers with a subwoofer.";
    case DSSPEAKER_7POINT1:
        return "The audio is played through a speaker arrangement of seven surround speakers with a subwoofer.";
    default:
        return "unknown speaker config";
    }
}

void SetDistanceFactor(float factor)
{
    if (!g_pDSListener)
        return;
    HRESULT hr = g_pDSListener->SetDistanceFactor(factor, DS3D_IMMEDIATE);
    if (FAILED(hr))
        LogPrintf(&MainLog, "  SetDistanceFactor error: SetDistanceFactor returned %s\n", DXGetErrorStringA(hr));
    g_dsListenerParams.flDistanceFactor = factor;
}

void SetRolloffFactor(float factor)
{
    if (!g_pDSListener)
        return;
    HRESULT hr = g_pDSListener->SetRolloffFactor(factor, DS3D_IMMEDIATE);
    if (FAILED(hr))
        LogPrintf(&MainLog, "  SetRolloffFactor error: SetRolloffFactor returned %s\n", DXGetErrorStringA(hr));
    g_dsListenerParams.flRolloffFactor = factor;
}

void ReleaseDirectSound()
{
    LogPrintf(&MainLog, " Release g_pDSBPrimary\n");
    if (g_pDSBPrimary)
        g_pDSBPrimary->Release();
    g_pDSBPrimary = nullptr;
    LogPrintf(&MainLog, " Release g_pDSListener\n");
    if (g_pDSListener)
        g_pDSListener->Release();
    g_pDSListener = nullptr;
    LogPrintf(&MainLog, " Release g_pDS\n");
    if (g_pDS)
        g_pDS->Release();
    g_pDS = nullptr;
    CoUninitialize();
}
