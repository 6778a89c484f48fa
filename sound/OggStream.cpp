#include "OggStream.h"

#include "SoundDevice.h"

#include "Utils/Log.h"

#include <new>

COggStream::~COggStream()
{
    {
        std::lock_guard lock(m_lock);
        m_iState = 0;
        if (m_pStream)
            m_pStream->Stop();
        if (m_pReader)
            ResetReader();
        m_iState = Stopped;
    }
    EndThread();
    if (m_pReader)
        m_pReader->Close();
    m_pReader.reset();
    if (m_pStream)
        m_pStream->EndThread();
    m_pStream.reset();
}

bool COggStream::Init()
{
    try {
        m_block.assign(kPieceBytes, 0);
    } catch (const std::bad_alloc&) {
        LogPrintf(&MainLog, "m_pOggStream->Init FAILED, LocalAlloc returned NULL\n");
        return false;
    }
    m_iState = Stopped;
    return true;
}

bool COggStream::Open(unsigned resourceId, const char* name)
{
    std::lock_guard lock(m_lock);
    m_pReader = std::make_unique<COggSoundRead>();
    HRESULT hr = m_pReader->Open(resourceId, name);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "m_pOggStream->Open %u %s FAILED: %x\n", resourceId, name ? name : "",
                  static_cast<unsigned>(hr));
        return false;
    }
    m_pStream = std::make_unique<DirectSoundStream>(m_lock);
    return m_pStream->Create(m_pReader->GetFormat());
}

void COggStream::ResetReader()
{
    HRESULT hr = m_pReader->Reset();
    if (FAILED(hr))
        LogPrintf(&MainLog, "m_pOggStream->Reset FAILED: %x\n", static_cast<unsigned>(hr));
}

bool COggStream::Fill()
{
    std::lock_guard lock(m_lock);
    if (!m_pStream || !m_pReader || m_pStream->GetAvailableSize() < kPieceBytes)
        return false;
    if (m_pReader->GetRemaining() == 0) {
        if (m_iState == PlayingLooped) {
            ResetReader();
        } else {
            const WAVEFORMATEX& format = m_pStream->GetFormat();
            std::vector<BYTE> silence;
            try {
                silence.assign(static_cast<size_t>(format.nAvgBytesPerSec * 0.1), 0);
            } catch (const std::bad_alloc&) {
                LogPrintf(&MainLog, "AddSilence::malloc FAILED\n");
            }
            // Silence is ambiguous in 8-bit data, where it is 0x80.
            if (format.wBitsPerSample == 8)
                std::fill(silence.begin(), silence.end(), BYTE(0x80));
            m_pStream->AddSoundData(silence.data(), static_cast<unsigned>(silence.size()));
            m_iState = Draining;
            return true;
        }
    }
    unsigned got = 0;
    HRESULT hr = m_pReader->Read(kPieceBytes, m_block.data(), &got);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "m_pOggStream->Read FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    return m_pStream->AddSoundData(m_block.data(), got);
}

void COggStream::Play(bool looped)
{
    std::lock_guard lock(m_lock);
    if (!m_pStream || !m_pReader)
        return;
    if (IsPlaying()) {
        m_pStream->Stop();
        ResetReader();
        m_iState = Stopped;
    }
    ResetReader();
    m_iState = looped ? PlayingLooped : PlayingOnce;
    Fill();
    Fill();
    m_pStream->Play();
    ResumeThread();
}

void COggStream::Stop()
{
    std::lock_guard lock(m_lock);
    if (!m_pStream || !m_pReader)
        return;
    m_pStream->Stop();
    ResetReader();
    m_iState = Stopped;
}

bool COggStream::IsPlaying() const
{
    int state = m_iState;
    return state == PlayingOnce || state == Draining || state == PlayingLooped;
}

double COggStream::GetPosition()
{
    std::lock_guard lock(m_lock);
    return m_pReader ? m_pReader->GetTime() : 0;
}

double COggStream::GetDuration()
{
    std::lock_guard lock(m_lock);
    return m_pReader ? m_pReader->GetTotalTime() : 0;
}

void COggStream::Run()
{
    // Failures are counted in a row: a passing decode error in a long track does not
    // add up with others hours apart.
    int failures = 0;
    while (failures < kMaxFailures && !IsEnding()) {
        int state = m_iState;
        if (state == Stopped || state == 0) {
            if (!SuspendSelf())
                return;
            continue;
        }
        // The ring's cursor and counts change under the lock only (Play, Stop and the
        // watcher move them too), so they are read under it as well.
        bool roomToFill = false;
        if (state != Draining) {
            std::lock_guard lock(m_lock);
            roomToFill = m_pStream->GetAvailableSize() > kLowWater;
        }
        if (roomToFill) {
            while (failures < kMaxFailures && !IsEnding()) {
                std::lock_guard lock(m_lock);
                if (m_pStream->GetAvailableSize() <= kLowWater || !IsPlaying())
                    break;
                failures = Fill() ? 0 : failures + 1;
                unsigned queued = m_pStream->GetRingSize() - m_pStream->GetAvailableSize();
                // The buffer ran dry before decoding caught up: start it again.
                if (m_pStream->HasEnded() && !m_pStream->IsBufferPlaying() && queued > kLowWater)
                    m_pStream->Play();
            }
        } else if (!WaitFor(10)) {
            return;
        }
        std::lock_guard lock(m_lock);
        if (IsPlaying() && !m_pStream->IsBufferPlaying() && (m_pReader->GetRemaining() == 0 || !m_pStream->HasEnded()))
            m_iState = Stopped; // the track has ended, or it was stopped from outside
    }
    if (failures >= kMaxFailures) {
        // The track stops and the thread ends; the next Play starts both again.
        LogPrintf(&MainLog, "OggStream::Run NumFails >= 10\n");
        std::lock_guard lock(m_lock);
        m_pStream->Stop();
        ResetReader();
        m_iState = Stopped;
    }
}
