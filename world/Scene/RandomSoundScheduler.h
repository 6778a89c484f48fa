// One random schedule of animal calls (ravens, owls, wolves): each of its voices
// waits a random pause, then plays a call chosen so that every sound is used
// before any is used again, at an emitter object chosen the same way; a call
// follows its emitter while it sounds.
#pragma once

#include "Living/LeastUsedPicker.h"
#include "Utils/LocalTimer.h"

#include <memory>
#include <utility>
#include <vector>

class Object;
class SoundObject;

class CRandomSoundScheduler {
public:
    // Voices, each with its own timer on the process clock; a voice first
    // sounds after a random delay between 0 and the minimum pause.
    void SetNumSimultaneousSounds(int count);
    // Starts the calls that are due and moves or drops the ones sounding.
    void Update();

    // How many times a call plays back to back: from min repeats to max
    // repeats; a range that is empty or upside down gives min repeats.
    int RandomRepeats();

    float m_fMinTime = 0.0f;
    float m_fMaxTime = 0.0f;
    int m_nMinRepeats = 1;
    int m_nMaxRepeats = 1;
    int m_nVoices = 0;
    std::vector<std::unique_ptr<CLocalTimer>> m_VoiceTimers;
    std::vector<std::pair<SoundObject*, Object*>> m_ActiveCalls;
    // Least used first, never the last pick twice in a row while others are left.
    LeastUsedPicker<Object*> m_Emitters;
    LeastUsedPicker<SoundObject*> m_Sounds;
};
