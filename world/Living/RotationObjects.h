// The rotors of the mills and wind wheels ("Rotor.*"): each turns about its
// own x axis at a tunable base speed that wanders by noise within a tunable
// deviation ("RotationObjects.<name>_speed", "_speedChangeFreq",
// "_speedMaxDelta", degrees per second).
#pragma once

#include <memory>
#include <string>
#include <vector>

class GeomObject;
class Scene;
class TuningControl;

struct RotationObject {
    GeomObject* pObject = nullptr; // not owned
    float fSpeed = 0.0f; // radians per second
    float fChangeFrequency = 0.0f; // time multiplier of the noise
    float fMaxDelta = 0.0f; // radians per second
};

class CRotationObjects {
public:
    CRotationObjects(Scene& scene, TuningControl& tuning);

    void SetupRotationObjects();
    void AddRotationObject(GeomObject* object, const std::string& name);
    // Turns every rotor by its speed at time (seconds) over elapsed seconds.
    void UpdateRotationObjects(float time, float elapsed);
    // The speed a rotor turns at, time seconds into the run (radians per second).
    static float SpeedAt(const RotationObject& rotor, float time);

    std::vector<RotationObject> m_Rotors;

private:
    Scene& m_Scene;
    TuningControl& m_Tuning;
    // Expires with this owner: the tuning tree may outlive it.
    std::shared_ptr<const void> m_pLifetime = std::make_shared<int>(0);
};
