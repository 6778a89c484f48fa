// A set of fireflies in a box of the landscape: a random number of random
// points, each drawn as a small textured quad turned by a random angle. The
// vertex shader of the effect "Fireflies" moves them on two layers of noise,
// faces the quads to the camera and makes them blink; this class gives it the
// geometry and the parameters tuned under "Fireflies.<dummy>.".
#pragma once

#include "Engine/Effect.h"
#include "Graphics/BufferManager.h"
#include "Graphics/EffectManager.h"
#include "Utils/LocalTimer.h"

#include <d3dx9math.h>

#include <memory>
#include <string>
#include <vector>

class Camera;
class TuningControl;

class CFireflies : public EffectUpdateObserver {
public:
    struct Vertex {
        float x, y, z; // the firefly's point
        float u, v; // the quad corner's texture coordinates
        float cornerX, cornerY; // the corner's view-space offset per unit of size
    };
    static constexpr DWORD VertexFvf = D3DFVF_XYZ | D3DFVF_TEX2;

    class CSwarm {
    public:
        CSwarm(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax);

        // Makes the buffers when the count outgrew them.
        void CreateBuffers();
        void FillVertices();
        // False when every corner of the box is outside one plane of camera's frustum.
        bool IsVisible(Camera& camera) const;
        void Render(Camera& camera);

        D3DXVECTOR3 m_vBoxMin, m_vBoxMax;
        D3DXVECTOR3 m_Corners[8];
        std::vector<D3DXVECTOR3> m_Positions;
        std::shared_ptr<CManagedVertexBuffer> m_pVertices;
        std::shared_ptr<CManagedIndexBuffer> m_pIndices;
        int32_t m_nCapacity = 0;
        bool m_bDirty = true;
        float m_fSpread = 0.0f;
    };

    CFireflies();
    ~CFireflies() override;
    CFireflies(const CFireflies&) = delete;
    CFireflies& operator=(const CFireflies&) = delete;

    void RegisterTuning(TuningControl& tuning, const std::string& prefix);
    bool ReloadEffect();
    void OnEffectsUpdated(std::shared_ptr<Effect>& effect) override;
    void UpdateEffectParams();
    // Draws every swarm for camera, first drawing new points when asked to.
    void Render(Camera& camera);
    // New random points in every swarm.
    void Regenerate();

    std::vector<std::unique_ptr<CSwarm>> m_Swarms;
    bool m_bRegenerate = false;
    IDirect3DTexture9* m_pTexture = nullptr; // shared by every set; not released here
    bool m_bEffectLoaded = false;
    Effect m_Effect;
    Technique m_Technique;
    CLocalTimer m_Timer;
    float m_fSize = 0.0f;
    float m_fSizeSpread = 0.0f;
    float m_fSpeed = 0.0f, m_fScale1 = 0.0f, m_fScale2 = 0.0f;
    float m_fStrength1 = 0.0f, m_fStrength2 = 0.0f;
    float m_Color[4] = {};
    int32_t m_nNumMin = 0, m_nNumMax = 0;
    float m_Blink[4] = {}; // amplitude, bias, coordinate scale, speed

private:
    // Expires with the set: the tuning tree may outlive it.
    std::shared_ptr<const void> m_pLifetime = std::make_shared<int>(0);
};
