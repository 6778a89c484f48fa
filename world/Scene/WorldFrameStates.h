// The world's per-frame device states: the mip-map bias, the ambient colour and
// the distance fog. Their tunable values are read once, at the first frame, and
// kept for the run.
#pragma once

#include <d3d9.h>

class CDeviceStateManager;
class TuningControl;

class CWorldFrameStates {
public:
    // The fog of one frame as the leaves set takes it.
    struct CFogParameters {
        D3DCOLOR dwColor;
        int nMode;
        DWORD dwReserved; // 0
        float fDensity;
        float fLinearStart;
        float fLinearEnd;
    };

    // One channel of 0..1 as a byte: 255 from 1 up, 0 from 0 down, else rounded.
    static DWORD ChannelByte(float c);
    static D3DCOLOR ColorFromFloats(float r, float g, float b, float a);

    // Reads the five values on the first call only.
    void ReadOnce(TuningControl& tuning);
    // Samplers 0 and 1 get the bias, the device the ambient colour.
    void ApplyBiasAndAmbient(CDeviceStateManager& states) const;
    // Fog on unless the mode is 0; linear fog takes its start and end, the
    // others the density.
    void ApplyFog(CDeviceStateManager& states, D3DCOLOR color, float density) const;
    CFogParameters FogParameters(D3DCOLOR color, float density) const;

    bool m_bRead = false;
    float m_fMipMapLODBias = 0.0f;
    D3DCOLOR m_dwAmbient = 0xFF000000;
    int m_nFogMode = 0;
    float m_fFogLinearStart = 0.0f;
    float m_fFogLinearEnd = 0.0f;
};
