/*
 * Turns tuned values into Direct3D 9 render and sampler states. ReadOnce has to run before the
 * other members are used, or they work with the initial values: no bias, black ambient and no fog.
 * The fog's mode and linear range then stay as first read, while its colour and density come from
 * the caller each time.
 */
#include "Scene/WorldFrameStates.h"

#include "Graphics/DeviceStateManager.h"
#include "Utils/TuningControl/TuningControl.h"

#include <cstring>

namespace {

DWORD FloatBits(float value)
{
    DWORD bits;
    // Direct3D 9 takes float states as a DWORD with the float's own bits; a numeric cast would
    // turn a bias of 0.5 into 0.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

} // namespace

DWORD CWorldFrameStates::ChannelByte(float c)
{
    if (c >= 1.0f)
        return 255;
    if (c <= 0.0f)
        return 0;
    // Adding a half before the cut rounds to the nearest byte: 0.5 gives 127.5 + 0.5, so 128.
    return DWORD(c * 255.0f + 0.5f);
}

D3DCOLOR CWorldFrameStates::ColorFromFloats(float r, float g, float b, float a)
{
    return ChannelByte(a) << 24 | ChannelByte(r) << 16 | ChannelByte(g) << 8 | ChannelByte(b);
}

void CWorldFrameStates::ReadOnce(TuningControl& tuning)
{
    if (m_bRead)
        return;
    m_bRead = true;
    m_fMipMapLODBias = *tuning.GetValuePtr("MipMapLODBias");
    m_dwAmbient = ColorFromFloats(*tuning.GetValuePtr("Ambient.r"), *tuning.GetValuePtr("Ambient.g"),
                                  *tuning.GetValuePtr("Ambient.b"), 1.0f);
    m_nFogMode = int(*tuning.GetValuePtr("Fog.Mode"));
    m_fFogLinearStart = *tuning.GetValuePtr("Fog.LinearStart");
    m_fFogLinearEnd = *tuning.GetValuePtr("Fog.LinearEnd");
}

void CWorldFrameStates::ApplyBiasAndAmbient(CDeviceStateManager& states) const
{
    states.SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, FloatBits(m_fMipMapLODBias));
    states.SetSamplerState(1, D3DSAMP_MIPMAPLODBIAS, FloatBits(m_fMipMapLODBias));
    states.SetRenderState(D3DRS_AMBIENT, m_dwAmbient);
}

void CWorldFrameStates::ApplyFog(CDeviceStateManager& states, D3DCOLOR color, float density) const
{
    states.SetRenderState(D3DRS_FOGENABLE, m_nFogMode != 0);
    states.SetRenderState(D3DRS_FOGCOLOR, color);
    states.SetRenderState(D3DRS_FOGTABLEMODE, DWORD(m_nFogMode));
    if (m_nFogMode == D3DFOG_LINEAR) {
        states.SetRenderState(D3DRS_FOGSTART, FloatBits(m_fFogLinearStart));
        states.SetRenderState(D3DRS_FOGEND, FloatBits(m_fFogLinearEnd));
    } else {
        // The exponential table modes work from the density and have no use for a start and an
        // end.
        states.SetRenderState(D3DRS_FOGDENSITY, FloatBits(density));
    }
}

CWorldFrameStates::CFogParameters CWorldFrameStates::FogParameters(D3DCOLOR color, float density) const
{
    return {color, m_nFogMode, 0, density, m_fFogLinearStart, m_fFogLinearEnd};
}
