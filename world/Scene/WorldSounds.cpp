/*
 * Load gets the sounds through the caller's function, fills the three schedules with emitters and
 * calls, and ends by applying the tuned settings. Update then starts the loops once and runs the
 * schedules on every call. ApplySoundSettings can be called again whenever a parameter changes.
 * Sounds and scene objects are held as plain pointers, so they must outlive their use here.
 */
#include "Scene/WorldSounds.h"

#include "Scene/Object.h"
#include "Scene/Scene.h"
#include "SoundDevice.h"
#include "SoundObject.h"
#include "Utils/TuningControl/TuningControl.h"

#include <cstdio>
#include <regex>

namespace {

// A loop that follows its object from the start, when the object exists.
SoundObject* LoadAttached(Scene& scene, const char* objectName, const char* fileName,
                          const CWorldSounds::LoadSoundFunction& loadSound)
{
    Object* object = scene.FindObject(objectName, Object::TYPE_OBJECT);
    // The sound is loaded even when the object is missing; it is then returned without being
    // attached.
    SoundObject* sound = loadSound(fileName);
    if (sound && object) {
        sound->m_pAttachedObject = object;
        // The object is attached first, so this first update already has something to follow.
        sound->Update();
    }
    return sound;
}

void AddEmitters(CRandomSoundScheduler& schedule, Scene& scene, const char* pattern)
{
    for (Object* emitter : CWorldSounds::FindEmitters(scene, pattern))
        schedule.m_Emitters.Add(emitter);
}

void AddCall(CRandomSoundScheduler& schedule, const char* format, int number,
             const CWorldSounds::LoadSoundFunction& loadSound)
{
    char fileName[64];
    // The size limit cuts a long name instead of overrunning the buffer. "Raven_0%i.ogg" with 3
    // gives "Raven_03.ogg".
    std::snprintf(fileName, sizeof(fileName), format, number);
    schedule.m_Sounds.Add(loadSound(fileName));
}

// Reads one animal's parameters by joining its prefix to fixed endings, such as "Sounds.Owl" to
// ".MinTime", and hands them to its schedule.
void ApplySchedule(CRandomSoundScheduler& schedule, TuningControl& tuning, const std::string& prefix)
{
    const float minDistance = *tuning.GetValuePtr(prefix + ".MinDistance");
    for (SoundObject* sound : schedule.m_Sounds.m_Items) {
        if (sound)
            sound->SetObjectProperties(minDistance);
    }
    // The pauses are set before the voices, because a voice's first delay is drawn from the
    // minimum pause.
    schedule.m_fMinTime = *tuning.GetValuePtr(prefix + ".MinTime");
    schedule.m_fMaxTime = *tuning.GetValuePtr(prefix + ".MaxTime");
    schedule.SetNumSimultaneousSounds(int(*tuning.GetValuePtr(prefix + ".NumSimultaneousSounds")));
    schedule.m_nMinRepeats = 1;
    schedule.m_nMaxRepeats = int(*tuning.GetValuePtr(prefix + ".MaxLoopRange"));
}

} // namespace

std::vector<Object*> CWorldSounds::FindEmitters(Scene& scene, const std::string& pattern)
{
    // The expression is compiled once for the whole walk; a malformed pattern throws to the
    // caller.
    const std::regex expression(pattern, std::regex::ECMAScript);
    std::vector<Object*> objects;
    for (const auto& [name, object] : scene.m_Objects) {
        if (std::regex_match(name, expression))
            objects.push_back(object);
    }
    return objects;
}

void CWorldSounds::Load(Scene& scene, TuningControl& tuning, const LoadSoundFunction& loadSound)
{
    m_pAmbientSound = LoadAttached(scene, "Dummy_sound_ambient", "Ambient_01.ogg", loadSound);
    m_pGraveyardSound = LoadAttached(scene, "Dummy_sound_graveyard01", "Graveyard_Wind.ogg", loadSound);

    // Unlike the other two loops, the rotor's sound is not attached: it is placed once, where the
    // rotor stands during loading.
    Object* rotor = scene.FindObject("Rotor01", Object::TYPE_OBJECT);
    m_pRotorSound = loadSound("sq_1.ogg");
    if (m_pRotorSound) {
        if (rotor)
            m_pRotorSound->SetObjectProperties(*rotor->GetPosition(), D3DXVECTOR3(0, 0, 0),
                                               *tuning.GetValuePtr("Sounds.Rotor.MinDist"));
        // The frame update sets every sound's volume.
        m_pRotorSound->SetVolume(0);
    }

    AddEmitters(m_RavenSounds, scene, "Dummy_sound_ravens.*");
    AddEmitters(m_OwlSounds, scene, "Dummy_sound_owl.*");
    // Ravens and owls have six calls each, so one loop serves both; only the raven names carry a
    // zero before the number.
    for (int i = 1; i <= 6; ++i) {
        AddCall(m_RavenSounds, "Raven_0%i.ogg", i, loadSound);
        AddCall(m_OwlSounds, "Owl_%i.ogg", i, loadSound);
    }
    AddEmitters(m_WolfSounds, scene, "Dummy_sound_wolf.*");
    for (int i = 1; i <= 3; ++i)
        AddCall(m_WolfSounds, "Wolf_0%i.ogg", i, loadSound);

    // This comes last because it sets the distance on each sound already in the schedules; one
    // added later would miss it.
    ApplySoundSettings(tuning);
}

void CWorldSounds::ApplySoundSettings(TuningControl& tuning)
{
    if (m_pGraveyardSound)
        m_pGraveyardSound->SetObjectProperties(*tuning.GetValuePtr("Sounds.Tombstones.MinDistance"));
    if (m_pAmbientSound)
        m_pAmbientSound->SetObjectProperties(*tuning.GetValuePtr("Sounds.Ambient.MinDistance"));
    ApplySchedule(m_RavenSounds, tuning, "Sounds.Raven");
    ApplySchedule(m_OwlSounds, tuning, "Sounds.Owl");
    ApplySchedule(m_WolfSounds, tuning, "Sounds.Wolf");
    SetRolloffFactor(*tuning.GetValuePtrWithDefault("Sounds.RolloffFactor", 1.0f));
}

void CWorldSounds::Update(bool& ambientStarted)
{
    if (!ambientStarted) {
        // The flag belongs to the caller: clearing it makes the next update start the loops again.
        for (SoundObject* loop : {m_pRotorSound, m_pGraveyardSound, m_pAmbientSound}) {
            if (loop)
                loop->PlayBuffer(true);
        }
        ambientStarted = true;
    }
    m_RavenSounds.Update();
    m_OwlSounds.Update();
    m_WolfSounds.Update();
}
