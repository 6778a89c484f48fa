// The particles of one steam system: advanced in time steps, written as four
// vertices per particle slot (living or dead) into a vertex buffer.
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
    // Writes the slots from the buffer's start, as many as it holds (four
    // vertices each); the failure of Lock, else the result of Unlock.
    virtual HRESULT FillVertexBuffer(IDirect3DVertexBuffer9* buffer) = 0;
    // Particle slots, living or dead.
    virtual unsigned GetCount() = 0;

protected:
    CSteamEmitter* m_pEmitter;
    SteamParticleParams* m_pParams;
};

// The slots of a collection that fit the buffer, and the bytes they take.
unsigned SteamSlotsThatFit(IDirect3DVertexBuffer9* buffer, unsigned count);
