#include "Graphics/LightConstants.h"

#include <cmath>

namespace {

// The smallest smoothness, relative to the range, that the constants use.
constexpr float kMinimumSmoothness = 1.0e-4f;

} // namespace

D3DXVECTOR4 ShaderLightParameters(float range, float smoothness)
{
    if (!(range > 0) || !std::isfinite(range))
        return D3DXVECTOR4(0, 0, 0, 0);
    const float s =
        std::isfinite(smoothness) && smoothness > range * kMinimumSmoothness ? smoothness : range * kMinimumSmoothness;
    const float ratio = range / s + 1;
    return D3DXVECTOR4(-1 / range, -1 / s, ratio, 1 / ratio);
}

D3DXVECTOR4 LightRangeValues(const D3DLIGHT9& light)
{
    const float linear = light.Attenuation1;
    const float reach = linear > 0 && std::isfinite(0.04f / linear) ? 0.04f / linear : 0.0f;
    return D3DXVECTOR4(light.Attenuation0, light.Attenuation1, light.Attenuation2, reach);
}

int FindEnabledLightSlot(int ordinal, const bool enabled[8])
{
    if (ordinal < 0)
        return -1;
    for (int slot = 0; slot < 8; ++slot)
        if (enabled[slot] && ordinal-- == 0)
            return slot;
    return -1;
}

OmniPassStep PlanOmniPass(int pass, int ambientPasses, int techniquePasses, const bool enabled[8])
{
    if (pass < ambientPasses)
        return {true, pass, -1};
    if (techniquePasses <= 0)
        return {false, 0, -1};
    const int lightPass = pass - ambientPasses;
    return {false, lightPass % techniquePasses, FindEnabledLightSlot(lightPass / techniquePasses, enabled)};
}
