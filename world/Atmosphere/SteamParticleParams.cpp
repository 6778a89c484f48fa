/*
 * Ties one set of particle parameters to named values in a TuningControl. The names are first
 * created with defaults, then callbacks are registered that copy the tuned numbers into the
 * struct's fields, unchanged except for the emission rates, which become intervals. The callbacks
 * hold addresses inside the struct, so it must stay in place for as long as the control may call
 * them.
 */
#include "SteamParticleParams.h"

#include "Utils/TuningControl/TuningControl.h"

#include <algorithm>
#include <utility>

void SteamParticleParams::SetupTuning(const std::string& prefix, TuningControl* tuning)
{
    // These values serve names the control does not have yet, and they differ from the struct's
    // own initializers: the life time is 10 to 15 seconds here and 2 seconds there.
    static const std::pair<const char*, float> Defaults[] = {
        {".ParticleLifeTimeFrom", 10},
        {".ParticleLifeTimeTo", 15},
        {".ParticleStartTransparenceTime", 3},
        {".ParticleEndTransparenceTime", 3},
        {".ParticleMaxTransparence", 1},
        {".AirDragCoefficient", 0},
        {".ParticlesPerSecondMin", 10},
        {".ParticlesPerSecondMax", 20},
        {".ParticleStartSizeFrom", 10},
        {".ParticleStartSizeTo", 50},
        {".ParticleSizeSpeedFrom", 0},
        {".ParticleSizeSpeedTo", 0},
        {".ParticleStartAngleFrom", 0},
        {".ParticleStartAngleTo", 6.2831855f},
        {".ParticleAngleSpeedFrom", 1},
        {".ParticleAngleSpeedTo", 2},
        {".ParticleMoveSpeedFrom", 100},
        {".ParticleMoveSpeedTo", 200},
        {".ParticleNoiseMoveStrength_x", 50},
        {".ParticleNoiseMoveStrength_y", 0},
        {".ParticleNoiseMoveStrength_z", 50},
        {".ParticleNoiseMoveFrequency", 0.3f},
        {".ParticleNoiseMoveScale", 0},
        {".WindowWidth", 5000},
        {".Gravity", -9.8f},
    };
    for (const auto& [suffix, value] : Defaults)
        tuning->GetValuePtrWithDefault(prefix + suffix, value);

    const std::string p = prefix;
    // A "from, to" pair of parameters into two fields.
    auto pair = [&](const char* first, const char* second, float* a, float* b) {
        // The callback copies the two field pointers because it outlives this call; capturing by
        // reference is enough for the outer lambda, which is used only inside this function.
        tuning->Register2(p + first, p + second, [a, b](float x, float y) {
            *a = x;
            *b = y;
        });
    };
    pair(".ParticleLifeTimeFrom", ".ParticleLifeTimeTo", &m_fLifeTimeFrom, &m_fLifeTimeTo);
    pair(".ParticleStartTransparenceTime", ".ParticleEndTransparenceTime", &m_fStartTransparenceTime,
         &m_fEndTransparenceTime);
    tuning->Register(p + ".ParticleMaxTransparence", [this](float v) { m_fMaxTransparence = v; });
    tuning->Register(p + ".AirDragCoefficient", [this](float v) { m_fAirDragCoefficient = v; });
    // Rates become intervals: the smaller rate gives the longer interval.
    tuning->Register2(p + ".ParticlesPerSecondMin", p + ".ParticlesPerSecondMax", [this](float low, float high) {
        // The floor of 0.001 keeps a zero or negative rate out of the division and limits an
        // interval to 1000 seconds. Rates of 10 and 20 give 0.1 and 0.05 seconds, so the From
        // field holds the longer interval. Because of min and max, rates entered in reverse give
        // the same result.
        low = std::max(low, 0.001f);
        high = std::max(high, 0.001f);
        m_fEmitIntervalFrom = 1.0f / std::min(low, high);
        m_fEmitIntervalTo = 1.0f / std::max(low, high);
    });
    pair(".ParticleStartSizeFrom", ".ParticleStartSizeTo", &m_fStartSizeFrom, &m_fStartSizeTo);
    pair(".ParticleSizeSpeedFrom", ".ParticleSizeSpeedTo", &m_fSizeSpeedFrom, &m_fSizeSpeedTo);
    pair(".ParticleStartAngleFrom", ".ParticleStartAngleTo", &m_fStartAngleFrom, &m_fStartAngleTo);
    pair(".ParticleAngleSpeedFrom", ".ParticleAngleSpeedTo", &m_fAngleSpeedFrom, &m_fAngleSpeedTo);
    pair(".ParticleMoveSpeedFrom", ".ParticleMoveSpeedTo", &m_fMoveSpeedFrom, &m_fMoveSpeedTo);
    tuning->Register3(p + ".ParticleNoiseMoveStrength_x", p + ".ParticleNoiseMoveStrength_y",
                      p + ".ParticleNoiseMoveStrength_z", [this](float x, float y, float z) {
                          m_NoiseMoveStrength[0] = x;
                          m_NoiseMoveStrength[1] = y;
                          m_NoiseMoveStrength[2] = z;
                      });
    tuning->Register(p + ".ParticleNoiseMoveFrequency", [this](float v) { m_fNoiseMoveFrequency = v; });
    tuning->Register(p + ".ParticleNoiseMoveScale", [this](float v) { m_fNoiseMoveScale = v; });
    tuning->Register(p + ".WindowWidth", [this](float v) { m_fWindowWidth = v; });
    tuning->Register(p + ".Gravity", [this](float v) { m_fGravity = v; });
}
