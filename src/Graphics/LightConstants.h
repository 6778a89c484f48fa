// Per-light shader constants of the material effects, and which light each
// pass of a per-light ("OmniPass") technique draws. The constants stay finite
// for every light: shaders cannot recover from an infinity or a NaN.
#pragma once

#include <d3d9types.h>
#include <d3dx9math.h>

// (-1/r, -1/s, r/s + 1, 1/(r/s + 1)) for range r and attenuation smoothness s.
// A smoothness of 0 (not tuned yet) is read as the sharpest finite one, and a
// light without range reaches nothing.
D3DXVECTOR4 ShaderLightParameters(float range, float smoothness);

// (Attenuation0, Attenuation1, Attenuation2, 0.04 / Attenuation1); without a
// linear attenuation (directional lights) the last value is 0.
D3DXVECTOR4 LightRangeValues(const D3DLIGHT9& light);

struct OmniPassStep {
    bool ambient; // one of the ambient technique's passes
    int techniquePass; // the pass to apply of the ambient or the light technique
    int lightSlot; // device light slot; -1 when no enabled light is left
};

// Passes 0 .. ambientPasses - 1 are ambient; the rest run each technique pass
// for the first, second ... enabled light slot.
OmniPassStep PlanOmniPass(int pass, int ambientPasses, int techniquePasses, const bool enabled[8]);

// The slot of the ordinal-th enabled light, or -1.
int FindEnabledLightSlot(int ordinal, const bool enabled[8]);
