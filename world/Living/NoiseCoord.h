// An animated three-axis noise source: one clock per axis (its speed is the
// axis' frequency), a phase taken from the seed at the first evaluation, an
// optional spatial term from the object's position, and a strength and an
// on-switch per axis. The noise object modifiers below turn it into a small
// rotation or offset of their object's world transform every frame.
#pragma once

#include "Scene/ObjectModifier.h"
#include "Utils/LocalTimer.h"

#include <d3dx9math.h>

class CNoiseCoord {
public:
    // Marks a phase not yet taken from the seed.
    static constexpr float PhaseNotTaken = 1.1754944e-38f;

    CNoiseCoord();

    // The three noise values now; 0 on an axis that is off.
    D3DXVECTOR3 GetCoord();

    void SetFrequency(int axis, float frequency) { m_Clocks[axis].SetSpeed(frequency); }
    void SetFrequencies(float x, float y, float z);
    void SetScale(float x, float y, float z) { m_vScale = D3DXVECTOR3(x, y, z); }
    void SetSeed(float seed) { m_vSeed = D3DXVECTOR3(seed, seed, seed); }
    // Signed noise times the strength. Switches on (never off) each axis whose
    // strength exceeds 1e-6 in magnitude.
    void SetStrength(float x, float y, float z);
    void SetStrength(const D3DXVECTOR3& strength) { SetStrength(strength.x, strength.y, strength.z); }
    void SetStrengthAll(float strength) { SetStrength(strength, strength, strength); }
    // From now on each axis wanders between minimum and maximum instead; an
    // axis is switched on when either bound exceeds 1e-6 in magnitude.
    void SetRange(const D3DXVECTOR3& maximum, const D3DXVECTOR3& minimum);
    void GetRange(D3DXVECTOR3* minimum, D3DXVECTOR3* maximum) const;
    // The strength, which is also the range's maximum.
    const D3DXVECTOR3& GetStrength() const { return m_vStrength; }
    const D3DXVECTOR3& GetScale() const { return m_vScale; }
    // The speeds of the three axis clocks.
    D3DXVECTOR3 GetFrequency();
    // Takes the factor every value is multiplied by (1 until a fade) from
    // where it stands to target in seconds; at once for no duration.
    void FadeTo(float target, float seconds);

    CLocalTimer m_Clocks[3];
    CLocalTimer m_FadeClock;
    D3DXVECTOR3 m_vPhase{PhaseNotTaken, PhaseNotTaken, PhaseNotTaken};
    D3DXVECTOR3 m_vPosition{0, 0, 0};
    D3DXVECTOR3 m_vScale{0, 0, 0};
    D3DXVECTOR3 m_vSeed{0, 0, 0};
    D3DXVECTOR3 m_vStrength{0, 0, 0};
    D3DXVECTOR3 m_vMinimum{0, 0, 0};
    bool m_bAxisOn[3] = {false, false, false};
    bool m_bRange = false;
    bool m_bFading = false;
    float m_fFadeStart = 1;
    float m_fFadeEnd = 1;
    float m_fFactor = 1;

private:
    // The factor of this evaluation: the fade's place on its clock, or where it ended.
    float CurrentFactor();
};

// Turns its object about its own origin by the three noise angles (radians).
class CNoiseRotation : public ObjectModifier, public CNoiseCoord {
public:
    void Apply(Object* object) override;
    const char* GetTypeName() const override { return "NoiseRotation"; }
};

// Shifts its object along the world axes by the three noise values.
class CNoiseTranslation : public ObjectModifier, public CNoiseCoord {
public:
    void Apply(Object* object) override;
    const char* GetTypeName() const override { return "NoiseTranslation"; }
};
