/*
 * Spins the scene's rotors by a small extra turn each update. Setup gives each rotor a record and
 * a tuning callback that fills in its speeds; the update then reads those records, so a rotor
 * stands still while they are zero.
 */
#include "RotationObjects.h"

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/PerlinNoise.h"
#include "Utils/TuningControl/TuningControl.h"

namespace {
constexpr float DegreesToRadians = 0.017453294f;
}

CRotationObjects::CRotationObjects(Scene& scene, TuningControl& tuning)
    : m_Scene(scene)
    , m_Tuning(tuning)
{
}

void CRotationObjects::SetupRotationObjects()
{
    for (GeomObject* rotor : m_Scene.FindObjects("Rotor.*"))
        AddRotationObject(rotor, rotor->m_sName);
}

void CRotationObjects::AddRotationObject(GeomObject* object, const std::string& name)
{
    // The callback keeps an index because a later push_back may move the records.
    const size_t index = m_Rotors.size();
    m_Rotors.push_back({object});
    const std::string prefix = "RotationObjects." + name;
    m_Tuning.Register3(
        prefix + "_speed", prefix + "_speedChangeFreq", prefix + "_speedMaxDelta",
        [this, index, alive = std::weak_ptr<const void>(m_pLifetime)](float speed, float frequency, float delta) {
            // Must come before m_Rotors is touched, as this may be gone.
            if (alive.expired())
                return;
            RotationObject& rotor = m_Rotors[index];
            rotor.fSpeed = speed * DegreesToRadians;
            // The same factor scales the noise frequency: a tuned 57.3 moves the noise coordinate
            // by about 1 per second.
            rotor.fChangeFrequency = frequency * DegreesToRadians;
            rotor.fMaxDelta = delta * DegreesToRadians;
        });
}

float CRotationObjects::SpeedAt(const RotationObject& rotor, float time)
{
    // One coordinate on all three axes walks the noise along its diagonal. With speed 1, deviation
    // 0.2 and noise 0.5 the result is 1.1.
    const float c = rotor.fChangeFrequency * time;
    return PerlinNoise(c, c, c) * rotor.fMaxDelta + rotor.fSpeed;
}

void CRotationObjects::UpdateRotationObjects(float time, float elapsed)
{
    for (const RotationObject& rotor : m_Rotors) {
        D3DXMATRIX turn;
        // The angle covers this step alone, and multiplying it in before the local matrix turns
        // the rotor about its own axis, not its parent's.
        D3DXMatrixRotationX(&turn, SpeedAt(rotor, time) * elapsed);
        // Also takes a static rotor out of the frozen transforms.
        rotor.pObject->SetLocalMatrix(turn * rotor.pObject->m_mLocal);
    }
}
