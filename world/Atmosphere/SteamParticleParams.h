// The tunable particle parameters of one steam system: life time, fading,
// drag, emission rate, size, spin and speed ranges. "From, to" pairs are drawn
// uniformly per particle.
#pragma once

#include <string>

class CSteamParticleRenderer;
class TuningControl;

struct SteamParticleParams {
    float m_fLifeTimeFrom = 2.0f, m_fLifeTimeTo = 2.0f; // seconds
    float m_fStartTransparenceTime = 0.5f, m_fEndTransparenceTime = 0.5f; // fade in and out, seconds
    float m_fMaxTransparence = 1.0f; // opacity at full visibility
    float m_fAirDragCoefficient = 0.3f; // velocity damping per second
    float m_fEmitIntervalFrom = 0.01f, m_fEmitIntervalTo = 0.02f; // seconds between births
    float m_fStartSizeFrom = 0.5f, m_fStartSizeTo = 1.0f;
    float m_fSizeSpeedFrom = 0.0f, m_fSizeSpeedTo = 0.5f; // size change per second
    float m_fStartAngleFrom = 0.0f, m_fStartAngleTo = 6.2831855f; // radians
    float m_fAngleSpeedFrom = -2.0f, m_fAngleSpeedTo = 2.0f; // radians per second
    float m_fMoveSpeedFrom = 2.0f, m_fMoveSpeedTo = 5.0f; // initial speed
    // Kept for the tuning panel; the simulation does not read them.
    float m_NoiseMoveStrength[3] = {0, 0, 0};
    float m_fNoiseMoveFrequency = 0.0f;
    float m_fNoiseMoveScale = 0.0f;
    float m_fWindowWidth = 1000.0f;
    float m_fGravity = 0.0f; // added to the vertical velocity per second
    CSteamParticleRenderer* m_pRenderer = nullptr; // the owner, for the texture atlas

    // Binds every field to the parameters prefix + ".Particle..." (missing ones
    // are created with their defaults).
    void SetupTuning(const std::string& prefix, TuningControl* tuning);
};
