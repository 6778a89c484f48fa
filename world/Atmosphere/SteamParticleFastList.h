// The base particle list: particles in parallel arrays with a death time on
// the list's own clock, all drawn from the atlas's first cell at full opacity.
// The steam systems use CSteamParticleSimpleList, built on it.
#pragma once

#include "SteamParticleCollection.h"

#include <d3dx9math.h>

#include <vector>

class CSteamParticleFastList : public CSteamParticleCollection {
public:
    // Every array reserves room for this many particles.
    static constexpr unsigned ReservedParticles = 70000;

    CSteamParticleFastList(CSteamEmitter* emitter, SteamParticleParams* params);
    void Update(float dt) override;
    HRESULT FillVertexBuffer(IDirect3DVertexBuffer9* buffer) override;
    unsigned GetCount() override { return unsigned(m_DeathTimes.size()); }

protected:
    // x, y, z in 16-byte cells.
    std::vector<D3DXVECTOR4> m_Positions;
    std::vector<D3DXVECTOR4> m_Velocities;
    std::vector<float> m_Sizes;
    std::vector<float> m_Angles;
    std::vector<float> m_AngleSpeeds;
    std::vector<float> m_Alphas;
    std::vector<float> m_DeathTimes;
    float m_fClock = 0.0f; // seconds since the list began

private:
    void Place(unsigned index);
};
