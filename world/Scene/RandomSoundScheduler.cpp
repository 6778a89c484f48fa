/*
 * Plays random sounds at random emitters. Each voice has a timer that is set to a negative time
 * and runs up; once above zero it starts a call and is set back by a random pause. Started calls
 * stay in m_ActiveCalls and follow their emitter until they fall silent.
 */
#include "Scene/RandomSoundScheduler.h"

#include "Scene/Object.h"
#include "SoundObject.h"

#include <windows.h>

namespace {

float RandomUnit() { return float(rand()) / 32767.0f; }

// Moves the sound to the emitter's world position (DirectSound takes x, z, y).
void PlaceAt(SoundObject& sound, const Object& emitter)
{
    sound.m_vPosition = *emitter.GetPosition();
    if (sound.m_pDS3DBuffer)
        sound.m_pDS3DBuffer->SetPosition(sound.m_vPosition.x, sound.m_vPosition.z, sound.m_vPosition.y, DS3D_IMMEDIATE);
}

bool IsSounding(SoundObject& sound)
{
    // Plays still to come count as sounding, so that a gap between two repeats does not drop the
    // call from the list.
    if (sound.m_iRemainingPlays > 0 && sound.m_bPlaying)
        return true;
    DWORD status = 0;
    return sound.m_pDSBuffer && SUCCEEDED(sound.m_pDSBuffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

} // namespace

void CRandomSoundScheduler::SetNumSimultaneousSounds(int count)
{
    m_nVoices = count < 0 ? 0 : count;
    m_VoiceTimers.resize(size_t(m_nVoices));
    for (std::unique_ptr<CLocalTimer>& timer : m_VoiceTimers) {
        if (!timer)
            timer = std::make_unique<CLocalTimer>();
        // Spreads the first calls over a span of m_fMinTime, so that the voices do not all start
        // together.
        timer->SetTime(-RandomUnit() * m_fMinTime);
    }
}

int CRandomSoundScheduler::RandomRepeats()
{
    // Drawn even when the range is empty, so that the sequence of draws stays the same.
    const int r = rand();
    const int range = m_nMaxRepeats - m_nMinRepeats + 1;
    // With 2 to 4 repeats the range is 3, and r = 7 gives 2 + 7 % 3 = 3.
    return range > 0 ? m_nMinRepeats + r % range : m_nMinRepeats;
}

void CRandomSoundScheduler::Update()
{
    if (m_Emitters.m_Items.empty() || m_Sounds.m_Items.empty())
        return;
    for (std::unique_ptr<CLocalTimer>& timer : m_VoiceTimers) {
        if (!(timer->GetTime() > 0.0))
            continue;
        // Set back before the null check, so a voice that picks nothing waits a full pause instead
        // of trying again next frame. With times 10 to 30 and a draw of 0.5 it is set to -20.
        timer->SetTime(-(m_fMinTime + RandomUnit() * (m_fMaxTime - m_fMinTime)));
        SoundObject* sound = m_Sounds.m_Items[size_t(m_Sounds.Pick())];
        Object* emitter = m_Emitters.m_Items[size_t(m_Emitters.Pick())];
        if (!sound || !emitter)
            continue;
        m_ActiveCalls.emplace_back(sound, emitter);
        PlaceAt(*sound, *emitter);
        sound->PlayRepeated(RandomRepeats());
    }
    for (size_t i = 0; i < m_ActiveCalls.size();) {
        auto [sound, emitter] = m_ActiveCalls[i];
        if (IsSounding(*sound)) {
            PlaceAt(*sound, *emitter);
            ++i;
        } else {
            // The next call moves into slot i, so i must not advance.
            m_ActiveCalls.erase(m_ActiveCalls.begin() + std::ptrdiff_t(i));
        }
    }
}
