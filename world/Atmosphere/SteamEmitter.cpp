/*
 * Decides how many steam particles are due in a time step and draws each one's starting values at
 * random. A caller takes the count from GetEmitCount and calls Emit once per particle. The bounds
 * come from the SteamParticleParams, while the radii are set through callbacks that SetupTuning
 * registers; these capture this, so the emitter must keep its address.
 */
#include "SteamEmitter.h"

#include "Scene/Object.h"
#include "SteamParticleParams.h"
#include "Utils/TuningControl/TuningControl.h"

#include <Random.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// The factor is 1/32767, so the upper bound is exact where RAND_MAX is 32767, as in Microsoft's C
// runtime.
float SteamRandomRange(float from, float to) { return float(rand()) * 3.0518509e-05f * (to - from) + from; }

float SteamRandomSymmetric() { return float(rand()) * 6.1037019e-05f - 1.0f; }

namespace {
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float FromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Entry (parity << 15 | top 15 mantissa bits): the mantissa of the square root
// of the float with that exponent parity and those mantissa bits.
const std::vector<uint32_t>& SqrtTable()
{
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> entries(65536);
        // The shifted index fills the top 15 mantissa bits and the lowest exponent bit, so the
        // inputs run from 0.5 up to just under 2. That covers both exponent parities, which give
        // different root mantissas.
        for (uint32_t index = 0; index < entries.size(); ++index)
            entries[index] = Bits(std::sqrt(FromBits(0x3F000000u | index << 8))) & 0x7FFFFFu;
        return entries;
    }();
    return table;
}
} // namespace

float SteamTableSqrt(float value)
{
    const uint32_t x = Bits(value);
    if (x == 0)
        return 0;
    // This halves the unbiased exponent, and the mask drops mantissa and sign bits. For 4.0
    // (0x40800000) it yields 0x40000000, and table entry 0x8000 is 0, so the result is 2.0.
    const uint32_t exponent = (((x - 0x3F800000u) >> 1) + 0x3F800000u) & 0x7F800000u;
    return FromBits(exponent | SqrtTable()[(x >> 8) & 0xFFFFu]);
}

CSteamEmitter::CSteamEmitter(SteamParticleParams* params, Object* dummy)
    : m_pParams(params)
    , m_pDummy(dummy)
{
}

int CSteamEmitter::GetEmitCount(float dt)
{
    const float t = m_fAccumulator + dt;
    if (t <= m_fInterval) {
        m_fAccumulator = t;
        return 0;
    }
    float a = m_fAccumulator;
    int count = 0;
    // Each birth draws the next interval, which has to be positive in the end for a to pass t and
    // the loop to finish.
    while (t > a) {
        a += m_fInterval;
        ++count;
        m_fInterval = SteamRandomRange(m_pParams->m_fEmitIntervalFrom, m_pParams->m_fEmitIntervalTo);
    }
    m_fAccumulator = 0;
    return count;
}

void CSteamEmitter::Emit(SteamEmission& emission)
{
    emission.m_vPosition = *m_pDummy->GetPosition();
    const float rx = SteamRandomSymmetric() * m_fDispersionRadius;
    const float ry = SteamRandomSymmetric() * m_fDispersionRadius;
    D3DXMATRIX rotationX, rotationY;
    D3DXMatrixRotationX(&rotationX, rx);
    D3DXMatrixRotationY(&rotationY, ry);
    // With row vectors the leftmost matrix acts first: the random tilts are applied in the dummy's
    // local space, then its world transform.
    const D3DXMATRIX turn = rotationY * rotationX * m_pDummy->m_mWorld;
    const D3DXVECTOR3 up(0, 0, 1);
    D3DXVECTOR3 direction;
    D3DXVec3TransformNormal(&direction, &up, &turn);
    // Normalizing removes any scale in the dummy's matrix, so the speed drawn below is the
    // particle's real speed.
    D3DXVec3Normalize(&direction, &direction);

    // A uniform point of the horizontal disc.
    const float phi = float(rand()) * 0.00019175345f;
    // The square root spreads points evenly by area: a share of 0.25 lands at half the radius, and
    // the disc within that radius holds a quarter of the area.
    const float rho = SteamTableSqrt(float(rand()) * 3.0518509e-05f) * m_fAreaRadius;
    emission.m_vPosition.x += std::cos(phi) * rho;
    emission.m_vPosition.y += std::sin(phi) * rho;

    const SteamParticleParams& p = *m_pParams;
    emission.m_fStartSize = SteamRandomRange(p.m_fStartSizeFrom, p.m_fStartSizeTo);
    emission.m_fSizeSpeed = SteamRandomRange(p.m_fSizeSpeedFrom, p.m_fSizeSpeedTo);
    emission.m_vVelocity = direction * SteamRandomRange(p.m_fMoveSpeedFrom, p.m_fMoveSpeedTo);
    emission.m_fStartAngle = SteamRandomRange(p.m_fStartAngleFrom, p.m_fStartAngleTo);
    emission.m_fAngleSpeed = SteamRandomRange(p.m_fAngleSpeedFrom, p.m_fAngleSpeedTo);
}

void CSteamEmitter::SetupTuning(const std::string& prefix, TuningControl* tuning)
{
    tuning->GetValuePtrWithDefault(prefix + "AreaRadius", 1000);
    tuning->Register(prefix + "AreaRadius", [this](float v) { m_fAreaRadius = v; });
    tuning->Register(prefix + "DispersionRadius", [this](float v) { m_fDispersionRadius = v; });
    tuning->Register(prefix + "DrawDebug", [this](float v) { m_bDrawDebug = v > 0.5f; });
}
