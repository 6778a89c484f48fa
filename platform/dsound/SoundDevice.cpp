#include "SoundDevice.h"

#include "PrimarySoundBuffer.h"
#include "SoundBuffer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace {

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

ALenum AlFormatOf(const WAVEFORMATEX& format)
{
    if (format.wFormatTag != WAVE_FORMAT_PCM || format.nSamplesPerSec < DSBFREQUENCY_MIN ||
        format.nSamplesPerSec > DSBFREQUENCY_MAX || format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8)
        return AL_NONE;
    if (format.nChannels == 1)
        return format.wBitsPerSample == 8 ? AL_FORMAT_MONO8 : format.wBitsPerSample == 16 ? AL_FORMAT_MONO16 : AL_NONE;
    if (format.nChannels == 2)
        return format.wBitsPerSample == 8    ? AL_FORMAT_STEREO8
               : format.wBitsPerSample == 16 ? AL_FORMAT_STEREO16
                                             : AL_NONE;
    return AL_NONE;
}

} // namespace

namespace {

// Every device object of the process plays through one OpenAL output and context,
// since OpenAL has one current context; the music graph opens its own device object.
std::mutex g_outputMutex;
ALCdevice* g_pOutput = nullptr;
ALCcontext* g_pContext = nullptr;
int g_outputUsers = 0;
// Set by tests to act as if the one output were unplugged.
std::atomic<bool> g_bOutputRemoved{false};

bool AcquireOutput()
{
    std::lock_guard lock(g_outputMutex);
    if (g_outputUsers == 0) {
        ALCdevice* device = alcOpenDevice(nullptr);
        if (!device)
            return false;
        ALCcontext* context = alcCreateContext(device, nullptr);
        if (!context || !alcMakeContextCurrent(context)) {
            if (context)
                alcDestroyContext(context);
            alcCloseDevice(device);
            return false;
        }
        // DirectSound's distance law, and no Doppler shift.
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        alDopplerFactor(0.0f);
        g_pOutput = device;
        g_pContext = context;
    }
    ++g_outputUsers;
    return true;
}

void ReleaseOutput()
{
    std::lock_guard lock(g_outputMutex);
    if (--g_outputUsers > 0)
        return;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(g_pContext);
    alcCloseDevice(g_pOutput);
    g_pContext = nullptr;
    g_pOutput = nullptr;
}

} // namespace

CSoundDevice* CSoundDevice::Open()
{
    if (!AcquireOutput())
        return nullptr;
    return new CSoundDevice(g_pOutput);
}

CSoundDevice::CSoundDevice(ALCdevice* device)
    : m_pDevice(device)
{
    m_mixer = std::thread([this] { MixLoop(); });
}

CSoundDevice::~CSoundDevice()
{
    {
        std::lock_guard lock(m_mutex);
        m_bQuit = true;
    }
    m_wake.notify_all();
    m_mixer.join();
    ReleaseOutput();
}

void CSoundDevice::MixLoop()
{
    std::unique_lock lock(m_mutex);
    while (!m_bQuit) {
        ALCint connected = ALC_TRUE;
        alcGetIntegerv(m_pDevice, alcGetEnumValue(m_pDevice, "ALC_CONNECTED"), 1, &connected);
        m_bOutputGone = connected == ALC_FALSE;
        for (CSoundBuffer* buffer : m_buffers) {
            if (IsOutputGone())
                buffer->MarkLost();
            else
                buffer->Feed();
        }
        m_wake.wait_for(lock, std::chrono::milliseconds(5));
    }
}

HRESULT CSoundDevice::QueryInterface(const GUID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!SameGuid(iid, IID_IDirectSound8))
        return E_NOINTERFACE;
    *object = static_cast<IDirectSound8*>(this);
    AddRef();
    return S_OK;
}

ULONG CSoundDevice::AddRef() { return ++m_refs; }

ULONG CSoundDevice::Release()
{
    ULONG refs = --m_refs;
    if (refs == 0)
        delete this;
    return refs;
}

HRESULT CSoundDevice::CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer, void* outer)
{
    if (!buffer || !description || description->dwSize < sizeof(DSBUFFERDESC))
        return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (outer)
        return DSERR_NOAGGREGATION;
    if (m_dwCooperativeLevel == 0)
        return DSERR_PRIOLEVELNEEDED;
    if (description->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        if (description->dwBufferBytes != 0 || description->lpwfxFormat)
            return DSERR_INVALIDPARAM;
        std::lock_guard lock(m_mutex);
        if (m_pPrimary) {
            m_pPrimary->AddRef();
        } else {
            m_mutex.unlock();
            CPrimarySoundBuffer* primary = new CPrimarySoundBuffer(this, description->dwFlags);
            m_mutex.lock();
            m_pPrimary = primary;
        }
        *buffer = m_pPrimary;
        return DS_OK;
    }
    if (!description->lpwfxFormat || description->dwBufferBytes < DSBSIZE_MIN ||
        description->dwBufferBytes > DSBSIZE_MAX)
        return DSERR_INVALIDPARAM;
    ALenum format = AlFormatOf(*description->lpwfxFormat);
    if (format == AL_NONE)
        return DSERR_BADFORMAT;
    if (description->dwBufferBytes % description->lpwfxFormat->nBlockAlign != 0)
        return DSERR_INVALIDPARAM;
    *buffer = static_cast<IDirectSoundBuffer*>(new CSoundBuffer(this, *description, format));
    return DS_OK;
}

HRESULT CSoundDevice::GetCaps(LPDSCAPS caps)
{
    if (!caps || caps->dwSize < sizeof(DSCAPS))
        return DSERR_INVALIDPARAM;
    std::memset(caps, 0, sizeof(DSCAPS));
    caps->dwSize = sizeof(DSCAPS);
    caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                    DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT |
                    DSCAPS_SECONDARY16BIT;
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    caps->dwPrimaryBuffers = 1;
    return DS_OK;
}

HRESULT CSoundDevice::SetCooperativeLevel(HWND, DWORD level)
{
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
        return DSERR_INVALIDPARAM;
    m_dwCooperativeLevel = level;
    return DS_OK;
}

HRESULT CSoundDevice::GetSpeakerConfig(LPDWORD config)
{
    if (!config)
        return DSERR_INVALIDPARAM;
    *config = m_dwSpeakerConfig;
    return DS_OK;
}

HRESULT CSoundDevice::SetSpeakerConfig(DWORD config)
{
    if (DSSPEAKER_CONFIG(config) > DSSPEAKER_7POINT1)
        return DSERR_INVALIDPARAM;
    m_dwSpeakerConfig = config;
    return DS_OK;
}

void CSoundDevice::Attach(CSoundBuffer* buffer) { m_buffers.push_back(buffer); }

void CSoundDevice::Detach(CSoundBuffer* buffer)
{
    m_buffers.erase(std::remove(m_buffers.begin(), m_buffers.end(), buffer), m_buffers.end());
}

void CSoundDevice::LoseBuffers()
{
    std::lock_guard lock(m_mutex);
    for (CSoundBuffer* buffer : m_buffers)
        buffer->MarkLost();
}

bool CSoundDevice::IsOutputGone() const { return m_bOutputGone || g_bOutputRemoved; }

void CSoundDevice::ForgetPrimary(CPrimarySoundBuffer* primary)
{
    std::lock_guard lock(m_mutex);
    if (m_pPrimary == primary)
        m_pPrimary = nullptr;
}

void CSoundDevice::SetRolloffFactor(float rolloff)
{
    m_fRolloff = rolloff;
    for (CSoundBuffer* buffer : m_buffers)
        buffer->ApplyRolloff(rolloff);
}

HRESULT DirectSoundCreate8(const GUID* device, LPDIRECTSOUND8* directSound, void* outer)
{
    if (!directSound)
        return DSERR_INVALIDPARAM;
    *directSound = nullptr;
    if (outer)
        return DSERR_NOAGGREGATION;
    if (device && !SameGuid(*device, GUID_NULL))
        return DSERR_NODRIVER;
    CSoundDevice* created = CSoundDevice::Open();
    if (!created)
        return DSERR_NODRIVER;
    *directSound = created;
    return DS_OK;
}

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context)
{
    if (!callback)
        return DSERR_INVALIDPARAM;
    if (!callback(nullptr, "Primary Sound Driver", "", context))
        return DS_OK;
    // A list of zero-terminated names that ends with an empty one.
    const ALCchar* names = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    static GUID deviceGuid = {0x51554531, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    for (const ALCchar* name = names; name && *name; name += std::strlen(name) + 1) {
        if (!callback(&deviceGuid, name, "OpenAL Soft", context))
            break;
    }
    return DS_OK;
}

void DirectSoundLoseBuffers(LPDIRECTSOUND8 directSound)
{
    if (directSound)
        static_cast<CSoundDevice*>(directSound)->LoseBuffers();
}

void DirectSoundSetOutputRemoved(LPDIRECTSOUND8 directSound, BOOL removed)
{
    g_bOutputRemoved = removed != FALSE;
    if (removed)
        DirectSoundLoseBuffers(directSound);
}
