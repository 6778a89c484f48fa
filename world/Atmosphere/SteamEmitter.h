// Where and how often a steam system gives birth to particles: on a
// horizontal disc round its dummy object, moving along the dummy's local +z
// spread by a dispersion angle, at intervals drawn between the parameters'
// bounds.
#pragma once

#include "Utils/LocalTimer.h"

#include <d3dx9math.h>

#include <string>

class Object;
class TuningControl;
struct SteamParticleParams;

// The seed a new particle starts from.
struct SteamEmission {
    D3DXVECTOR3 m_vVelocity;
    D3DXVECTOR3 m_vPosition;
    float m_fStartSize;
    float m_fSizeSpeed;
    float m_fStartAngle;
    float m_fAngleSpeed;
};

// Uniform in [from, to] and symmetric in [-1, 1] from the C runtime generator.
float SteamRandomRange(float from, float to);
float SteamRandomSymmetric();
// The square root of a non-negative float through a table of 65536 mantissas.
float SteamTableSqrt(float value);

class CSteamEmitter {
public:
    CSteamEmitter(SteamParticleParams* params, Object* dummy);

    // The particles due in a step of dt seconds. Time beyond the last birth
    // of the step is dropped.
    int GetEmitCount(float dt);
    void Emit(SteamEmission& emission);
    // Binds prefix + "AreaRadius", "DispersionRadius" and "DrawDebug".
    void SetupTuning(const std::string& prefix, TuningControl* tuning);

    SteamParticleParams* m_pParams;
    Object* m_pDummy; // the emitter's place; not owned
    float m_fAreaRadius = 0.0f;
    float m_fDispersionRadius = 0.0f; // radians
    float m_fInterval = 0.0f; // the current emission interval
    CLocalTimer m_Timer;
    CLocalTimer m_DebugTimer;
    float m_fAccumulator = 0.0f;
    bool m_bDrawDebug = false;
};
