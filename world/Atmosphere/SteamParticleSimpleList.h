// The steam systems' particle list: whole particle records in one vector.
// Dead particles keep their slots (drawn as quads of no area) until a birth
// reuses them, so the vector settles at about rate x life time.
#pragma once

#include "SteamParticleFastList.h"

#include <vector>

struct SteamParticleData {
    bool m_bDead = false;
    D3DXVECTOR3 m_vPosition;
    float m_fSize = 0.0f;
    float m_fSizeSpeed = 0.0f;
    D3DXVECTOR3 m_vVelocity;
    float m_fAge = 0.0f; // seconds
    float m_fAlpha = 0.0f;
    float m_fStartTransparenceTime = 0.0f;
    float m_fEndTransparenceTime = 0.0f;
    float m_fLifeTime = 0.0f;
    float m_fAngle = 0.0f;
    float m_fAngleSpeed = 0.0f;
    SteamParticleParams* m_pParams = nullptr;
    D3DXVECTOR3 m_vDrawPosition; // the position after the last step
    D3DXVECTOR3 m_vNormal; // a random unit vector
    unsigned m_uAtlasColumn = 0;
    unsigned m_uAtlasRow = 0;
};

class CSteamParticleSimpleList : public CSteamParticleFastList {
public:
    using CSteamParticleFastList::CSteamParticleFastList;
    void Update(float dt) override;
    HRESULT FillVertexBuffer(IDirect3DVertexBuffer9* buffer) override;
    unsigned GetCount() override { return unsigned(m_Particles.size()); }

    // The particle's fade (0 to 1) at its age.
    static float Fade(const SteamParticleData& particle);

    std::vector<SteamParticleData> m_Particles;

private:
    SteamParticleData NewParticle();
};
