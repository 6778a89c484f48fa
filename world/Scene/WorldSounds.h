// The landscape's sounds: three endless loops placed at scene objects (ambient
// air, wind over the graveyard, the rotor) and the random calls of ravens, owls
// and wolves, with their tunable distances and schedules.
#pragma once

#include "Scene/RandomSoundScheduler.h"

#include <functional>
#include <string>
#include <vector>

class Object;
class Scene;
class SoundObject;
class TuningControl;

class CWorldSounds {
public:
    // Loads one 3D sound by file name; the application owns what it returns
    // (a silent sound when the file cannot be read, never null).
    using LoadSoundFunction = std::function<SoundObject*(const std::string& fileName)>;

    // Every object of any kind whose whole name matches the pattern, in name order.
    static std::vector<Object*> FindEmitters(Scene& scene, const std::string& pattern);

    // Loads the loops and the calls, places them at their objects and applies
    // the "Sounds." parameters.
    void Load(Scene& scene, TuningControl& tuning, const LoadSoundFunction& loadSound);
    // Distances and schedules from the "Sounds." parameters, and the listener's
    // rolloff factor.
    void ApplySoundSettings(TuningControl& tuning);
    // The loops start on the first frame (ambientStarted is set then); then
    // the schedules run.
    void Update(bool& ambientStarted);

    SoundObject* m_pRotorSound = nullptr;
    SoundObject* m_pAmbientSound = nullptr;
    SoundObject* m_pGraveyardSound = nullptr;
    CRandomSoundScheduler m_RavenSounds;
    CRandomSoundScheduler m_OwlSounds;
    CRandomSoundScheduler m_WolfSounds;
};
