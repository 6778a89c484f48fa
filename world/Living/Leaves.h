// One foliage object taken out of the scene's render queue and drawn by the
// leaves pass instead: after the opaque scene, back to front, with its wave
// parameters scaled by a gusting wind and handed to its material effect when
// that effect declares them ("waveDistortx" and the rest).
#pragma once

#include "Scene/RenderQueue.h"
#include "Utils/LocalTimer.h"

#include <d3dx9math.h>

#include <cfloat>
#include <memory>
#include <set>
#include <string>

class GeomObject;
class LeavesManager;
class Object;
class Scene;

class Leaves : public RenderQueueObject, public RenderQueueObjectPart {
public:
    explicit Leaves(LeavesManager* manager);

    unsigned GetPartCount() override { return 1; }
    RenderQueueObjectPart* GetPart(unsigned) override { return this; }
    void Render() override;
    // Minus the distance from the current camera: the farthest sorts first.
    void UpdateSortKey() override;
    static bool CompareSortKey(const Leaves* a, const Leaves* b) { return a->m_fSortKey < b->m_fSortKey; }

    // The wind's factor on the wave distortions now.
    float GetWindFactor();

    LeavesManager* m_pManager;
    bool m_bInitialised = false;
    CLocalTimer m_Timer;
    Scene* m_pScene = nullptr;
    GeomObject* m_pSource = nullptr;
    std::unique_ptr<Object> m_pOwnedSource; // out of the scene, so kept here
    D3DXVECTOR4 m_vWaveDistortX{0, 0, 0, 0};
    D3DXVECTOR4 m_vWaveDistortY{0, 0, 0, 0};
    D3DXVECTOR4 m_vWaveDistortZ{0, 0, 0, 0};
    D3DXVECTOR4 m_vWaveDirX{0, 0, 0, 0};
    D3DXVECTOR4 m_vWaveDirY{0, 0, 0, 0};
    D3DXVECTOR4 m_vWaveSpeed{0, 0, 0, 0};
    D3DXVECTOR4 m_vLightingWaveScale{0, 0, 0, 0}; // kept for the panel
    D3DXVECTOR4 m_vLightingScaleBias{0, 0, 0, 0}; // kept for the panel
    std::string m_sName;
    float m_fWaveFrequency = 1.0f;
    float m_fWindMaxScale = 1.0f;
    float m_fWindMinScale = 1.0f;
    float m_fWindChangeFrequency = 0.0f;
    D3DXVECTOR4 m_vCurrentWaveDistortX{0, 0, 0, 0};
    D3DXVECTOR4 m_vCurrentWaveDistortY{0, 0, 0, 0};
    D3DXVECTOR4 m_vCurrentWaveDistortZ{0, 0, 0, 0};
    bool m_bLighting = true; // kept for the panel

private:
    void SetWaveVariables();

    // The wave variables found missing, each logged once.
    std::set<std::string> m_ReportedMissing;
};
