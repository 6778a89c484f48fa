#include "SoundBuffer.h"

#include "SoundDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Pieces of 1024 sample frames, four in flight: about 90 ms ahead at 44.1 kHz.
constexpr DWORD kPieceFrames = 1024;
constexpr int kPieces = 4;

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

} // namespace

CSoundBuffer::CSoundBuffer(CSoundDevice* device, const DSBUFFERDESC& description, ALenum alFormat)
    : CBufferBase(device, description.dwFlags, *description.lpwfxFormat)
    , m_alFormat(alFormat)
    , m_data(description.dwBufferBytes, 0)
{
    m_caps.dwSize = sizeof(DSBCAPS);
    m_caps.dwFlags = description.dwFlags | DSBCAPS_LOCSOFTWARE;
    m_caps.dwBufferBytes = description.dwBufferBytes;
    m_dwFrequency = m_format.nSamplesPerSec;
    m_3d.dwSize = sizeof(DS3DBUFFER);
    m_3d.flMinDistance = DS3D_DEFAULTMINDISTANCE;
    m_3d.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
    m_3d.dwMode = DS3DMODE_NORMAL;

    std::lock_guard lock(m_pDevice->Lock());
    alGenSources(1, &m_source);
    m_freePieces.resize(kPieces);
    alGenBuffers(kPieces, m_freePieces.data());
    ApplySpatial();
    m_pDevice->Attach(this);
}

CSoundBuffer::~CSoundBuffer()
{
    {
        std::lock_guard lock(m_pDevice->Lock());
        m_pDevice->Detach(this);
        Unqueue(true);
        alDeleteSources(1, &m_source);
        alDeleteBuffers(static_cast<ALsizei>(m_freePieces.size()), m_freePieces.data());
    }
}

void* CSoundBuffer::Find3DInterface(const GUID& iid)
{
    return SameGuid(iid, IID_IDirectSound3DBuffer) ? static_cast<IDirectSound3DBuffer*>(this) : nullptr;
}

void CSoundBuffer::ApplyGain(float gain) { alSourcef(m_source, AL_GAIN, gain); }

HRESULT CSoundBuffer::GetCaps(LPDSBCAPS caps)
{
    if (!caps || caps->dwSize < sizeof(DSBCAPS))
        return DSERR_INVALIDPARAM;
    *caps = m_caps;
    return DS_OK;
}

void CSoundBuffer::Unqueue(bool all)
{
    if (all) {
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        for (const Piece& piece : m_queued)
            m_freePieces.push_back(piece.buffer);
        m_queued.clear();
        return;
    }
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0 && !m_queued.empty(); --processed) {
        ALuint buffer = m_queued.front().buffer;
        alSourceUnqueueBuffers(m_source, 1, &buffer);
        m_freePieces.push_back(buffer);
        m_queued.pop_front();
    }
}

void CSoundBuffer::Feed()
{
    if (!m_bPlaying)
        return;
    // The state is read before the finished pieces go, so a source that runs dry in
    // between is not started again over its last piece.
    ALint state = AL_STOPPED;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    Unqueue(false);
    const DWORD size = m_caps.dwBufferBytes;
    const DWORD pieceBytes = kPieceFrames * m_format.nBlockAlign;
    while (!m_freePieces.empty() && (m_bLooping || m_dwNext < size)) {
        if (m_dwNext >= size)
            m_dwNext = 0;
        DWORD bytes = std::min(pieceBytes, size - m_dwNext);
        ALuint buffer = m_freePieces.back();
        m_freePieces.pop_back();
        alBufferData(buffer, m_alFormat, &m_data[m_dwNext], static_cast<ALsizei>(bytes),
                     static_cast<ALsizei>(m_format.nSamplesPerSec));
        alSourceQueueBuffers(m_source, 1, &buffer);
        m_queued.push_back({buffer, m_dwNext, bytes});
        m_dwNext += bytes;
    }
    if (state == AL_PLAYING)
        return;
    if (!m_queued.empty()) {
        // Started, or starved for a moment: play on from what is queued.
        alSourcePlay(m_source);
    } else {
        // A buffer played once reached its end; it starts from the beginning next time.
        m_bPlaying = false;
        m_dwStopped = 0;
    }
}

DWORD CSoundBuffer::PlayCursor()
{
    if (!m_bPlaying)
        return m_dwStopped;
    Unqueue(false);
    if (m_queued.empty())
        return m_dwNext % m_caps.dwBufferBytes;
    ALint offset = 0;
    alGetSourcei(m_source, AL_BYTE_OFFSET, &offset);
    return (m_queued.front().start + static_cast<DWORD>(std::max(offset, 0))) % m_caps.dwBufferBytes;
}

void CSoundBuffer::Rewind(DWORD position)
{
    Unqueue(true);
    m_dwNext = position;
}

HRESULT CSoundBuffer::GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor)
{
    std::lock_guard lock(m_pDevice->Lock());
    DWORD play = PlayCursor();
    if (playCursor)
        *playCursor = play;
    if (writeCursor)
        *writeCursor = m_bPlaying ? m_dwNext % m_caps.dwBufferBytes : play;
    return DS_OK;
}

HRESULT CSoundBuffer::GetPan(LONG* pan)
{
    if (!pan)
        return DSERR_INVALIDPARAM;
    if (!(m_caps.dwFlags & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    *pan = m_lPan;
    return DS_OK;
}

HRESULT CSoundBuffer::GetFrequency(LPDWORD frequency)
{
    if (!frequency)
        return DSERR_INVALIDPARAM;
    if (!(m_caps.dwFlags & DSBCAPS_CTRLFREQUENCY))
        return DSERR_CONTROLUNAVAIL;
    *frequency = m_dwFrequency;
    return DS_OK;
}

HRESULT CSoundBuffer::GetStatus(LPDWORD status)
{
    if (!status)
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_pDevice->Lock());
    if (m_bLost) {
        *status = DSBSTATUS_BUFFERLOST;
        return DS_OK;
    }
    Feed();
    *status = m_bPlaying ? DSBSTATUS_PLAYING | (m_bLooping ? DSBSTATUS_LOOPING : 0) : 0;
    return DS_OK;
}

HRESULT CSoundBuffer::Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD bytes1, LPVOID* audio2, LPDWORD bytes2,
                           DWORD flags)
{
    std::lock_guard lock(m_pDevice->Lock());
    if (m_bLost)
        return DSERR_BUFFERLOST;
    const DWORD size = m_caps.dwBufferBytes;
    if (flags & DSBLOCK_FROMWRITECURSOR)
        offset = m_bPlaying ? m_dwNext % size : PlayCursor();
    if (flags & DSBLOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = size;
    }
    if (!audio1 || !bytes1 || offset >= size || bytes == 0 || bytes > size)
        return DSERR_INVALIDPARAM;
    *audio1 = &m_data[offset];
    *bytes1 = std::min(bytes, size - offset);
    DWORD rest = bytes - *bytes1;
    if (audio2)
        *audio2 = rest ? m_data.data() : nullptr;
    if (bytes2)
        *bytes2 = audio2 ? rest : 0;
    ++m_dwClientLocks;
    return DS_OK;
}

HRESULT CSoundBuffer::Unlock(LPVOID audio1, DWORD, LPVOID, DWORD)
{
    // The bytes were written in place; the mixing thread copies them when their turn comes.
    if (!audio1)
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_pDevice->Lock());
    if (m_dwClientLocks)
        --m_dwClientLocks;
    return DS_OK;
}

HRESULT CSoundBuffer::Play(DWORD reserved, DWORD, DWORD flags)
{
    if (reserved != 0)
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_pDevice->Lock());
    if (m_bLost)
        return DSERR_BUFFERLOST;
    m_bLooping = (flags & DSBPLAY_LOOPING) != 0;
    if (m_bPlaying)
        return DS_OK;
    m_bPlaying = true;
    Rewind(m_dwStopped);
    Feed();
    return DS_OK;
}

HRESULT CSoundBuffer::SetCurrentPosition(DWORD position)
{
    std::lock_guard lock(m_pDevice->Lock());
    if (position >= m_caps.dwBufferBytes)
        return DSERR_INVALIDPARAM;
    position -= position % m_format.nBlockAlign;
    if (!m_bPlaying) {
        m_dwStopped = position;
        return DS_OK;
    }
    Rewind(position);
    Feed();
    return DS_OK;
}

HRESULT CSoundBuffer::SetFormat(LPCWAVEFORMATEX) { return DSERR_INVALIDCALL; }

HRESULT CSoundBuffer::SetPan(LONG pan)
{
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
        return DSERR_INVALIDPARAM;
    if (!(m_caps.dwFlags & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    std::lock_guard lock(m_pDevice->Lock());
    m_lPan = pan;
    ApplySpatial();
    return DS_OK;
}

HRESULT CSoundBuffer::SetFrequency(DWORD frequency)
{
    if (frequency == DSBFREQUENCY_ORIGINAL)
        frequency = m_format.nSamplesPerSec;
    if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX)
        return DSERR_INVALIDPARAM;
    if (!(m_caps.dwFlags & DSBCAPS_CTRLFREQUENCY))
        return DSERR_CONTROLUNAVAIL;
    std::lock_guard lock(m_pDevice->Lock());
    m_dwFrequency = frequency;
    alSourcef(m_source, AL_PITCH, static_cast<float>(frequency) / static_cast<float>(m_format.nSamplesPerSec));
    return DS_OK;
}

HRESULT CSoundBuffer::Stop()
{
    std::lock_guard lock(m_pDevice->Lock());
    if (m_bPlaying) {
        m_dwStopped = PlayCursor();
        Unqueue(true);
        m_bPlaying = false;
    }
    return DS_OK;
}

HRESULT CSoundBuffer::Restore()
{
    std::lock_guard lock(m_pDevice->Lock());
    // While the output is away a restored buffer would only be lost again.
    if (m_pDevice->IsOutputGone())
        return DSERR_BUFFERLOST;
    m_bLost = false;
    return DS_OK;
}

void CSoundBuffer::MarkLost()
{
    Unqueue(true);
    m_bPlaying = false;
    m_dwStopped = 0;
    m_bLost = true;
    // Bytes a client holds locked are its own to write until it unlocks them.
    if (m_dwClientLocks == 0)
        std::fill(m_data.begin(), m_data.end(), BYTE(m_format.wBitsPerSample == 8 ? 0x80 : 0));
}

void CSoundBuffer::ApplyRolloff(float rolloff)
{
    if ((m_caps.dwFlags & DSBCAPS_CTRL3D) && m_3d.dwMode != DS3DMODE_DISABLE)
        alSourcef(m_source, AL_ROLLOFF_FACTOR, rolloff);
}

void CSoundBuffer::ApplySpatial()
{
    const bool positional = (m_caps.dwFlags & DSBCAPS_CTRL3D) && m_3d.dwMode != DS3DMODE_DISABLE;
    if (!positional) {
        // A plain buffer sits at the listener; pan turns it to one side.
        float angle = static_cast<float>(m_lPan) / DSBPAN_RIGHT * 1.5707964f;
        alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(m_source, AL_POSITION, std::sin(angle), 0.0f, -std::cos(angle));
        alSource3f(m_source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.0f);
        return;
    }
    // DirectSound's z points away from the listener, OpenAL's towards it.
    alSourcei(m_source, AL_SOURCE_RELATIVE, m_3d.dwMode == DS3DMODE_HEADRELATIVE ? AL_TRUE : AL_FALSE);
    alSource3f(m_source, AL_POSITION, m_3d.vPosition.x, m_3d.vPosition.y, -m_3d.vPosition.z);
    alSource3f(m_source, AL_VELOCITY, m_3d.vVelocity.x, m_3d.vVelocity.y, -m_3d.vVelocity.z);
    alSourcef(m_source, AL_REFERENCE_DISTANCE, m_3d.flMinDistance);
    alSourcef(m_source, AL_MAX_DISTANCE, m_3d.flMaxDistance);
    alSourcef(m_source, AL_ROLLOFF_FACTOR, m_pDevice->GetRolloffFactor());
}

HRESULT CSoundBuffer::GetAllParameters(LPDS3DBUFFER parameters)
{
    if (!parameters || parameters->dwSize < sizeof(DS3DBUFFER))
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_pDevice->Lock());
    *parameters = m_3d;
    return DS_OK;
}

HRESULT CSoundBuffer::GetMaxDistance(float* distance)
{
    if (!distance)
        return DSERR_INVALIDPARAM;
    *distance = m_3d.flMaxDistance;
    return DS_OK;
}

HRESULT CSoundBuffer::GetMinDistance(float* distance)
{
    if (!distance)
        return DSERR_INVALIDPARAM;
    *distance = m_3d.flMinDistance;
    return DS_OK;
}

HRESULT CSoundBuffer::GetMode(LPDWORD mode)
{
    if (!mode)
        return DSERR_INVALIDPARAM;
    *mode = m_3d.dwMode;
    return DS_OK;
}

HRESULT CSoundBuffer::GetPosition(D3DVECTOR* position)
{
    if (!position)
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_pDevice->Lock());
    *position = m_3d.vPosition;
    return DS_OK;
}

HRESULT CSoundBuffer::GetVelocity(D3DVECTOR* velocity)
{
    if (!velocity)
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_pDevice->Lock());
    *velocity = m_3d.vVelocity;
    return DS_OK;
}

HRESULT CSoundBuffer::SetAllParameters(LPCDS3DBUFFER parameters, DWORD)
{
    if (!parameters || parameters->dwSize < sizeof(DS3DBUFFER) || parameters->dwMode > DS3DMODE_DISABLE ||
        !(parameters->flMinDistance > 0) || !(parameters->flMaxDistance > 0))
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_pDevice->Lock());
    m_3d = *parameters;
    m_3d.dwSize = sizeof(DS3DBUFFER);
    ApplySpatial();
    return DS_OK;
}

HRESULT CSoundBuffer::SetMaxDistance(float distance, DWORD)
{
    if (!(distance > 0))
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_pDevice->Lock());
    m_3d.flMaxDistance = distance;
    ApplySpatial();
    return DS_OK;
}

HRESULT CSoundBuffer::SetMinDistance(float distance, DWORD)
{
    if (!(distance > 0))
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_pDevice->Lock());
    m_3d.flMinDistance = distance;
    ApplySpatial();
    return DS_OK;
}

HRESULT CSoundBuffer::SetMode(DWORD mode, DWORD)
{
    if (mode > DS3DMODE_DISABLE)
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_pDevice->Lock());
    m_3d.dwMode = mode;
    ApplySpatial();
    return DS_OK;
}

HRESULT CSoundBuffer::SetPosition(float x, float y, float z, DWORD)
{
    std::lock_guard lock(m_pDevice->Lock());
    m_3d.vPosition = {x, y, z};
    ApplySpatial();
    return DS_OK;
}

HRESULT CSoundBuffer::SetVelocity(float x, float y, float z, DWORD)
{
    std::lock_guard lock(m_pDevice->Lock());
    m_3d.vVelocity = {x, y, z};
    ApplySpatial();
    return DS_OK;
}
