// The particles of one steam system: advanced in time steps, the living ones
// written as four vertices each into a vertex buffer.
#pragma once

#include <d3d9.h>

class CSteamEmitter;
struct SteamParticleParams;

// One corner of a particle's quad; the vertex shader turns it round the
// particle's centre by its angle and scales it by its size.
struct SteamParticleVertex {
    float m_Position[3];
    float m_Normal[3];
    D3DCOLOR m_Color;
    float m_fAngle; // first texture set: angle and size
    float m_fSize;
    float m_TexCoord[2]; // second texture set: the atlas corner
};
static_assert(sizeof(SteamParticleVertex) == 44);

// D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2
constexpr DWORD SteamParticleFVF = 0x252;

class CSteamParticleCollection {
public:
    CSteamParticleCollection(CSteamEmitter* emitter, SteamParticleParams* params)
        : m_pEmitter(emitter)
        , m_pParams(params)
    {
    }
    virtual ~CSteamParticleCollection() = default;
    virtual void Update(float dt) = 0;
    // Writes the living particles among the slots the buffer holds (four
    // vertices each) from the buffer's start, in slot order, and sets
    // m_uWritten; the failure of Lock, else the result of Unlock. A dead slot
    // would draw nothing, so only the written particles need drawing.
    virtual HRESULT FillVertexBuffer(IDirect3DVertexBuffer9* buffer) = 0;
    // Particle slots, living or dead.
    virtual unsigned GetCount() = 0;

    // The particles the last fill wrote.
    unsigned m_uWritten = 0;

protected:
    CSteamEmitter* m_pEmitter;
    SteamParticleParams* m_pParams;
};

// The slots of a collection that fit the buffer, and the bytes they take.
unsigned SteamSlotsThatFit(IDirect3DVertexBuffer9* buffer, unsigned count);
