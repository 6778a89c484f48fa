// An object modifier that deforms a geometry object's vertices with animated
// three-dimensional noise around their rest positions: per axis a strength,
// an optional weighting that moves far vertices most, a fade with the
// camera's distance and a drift through the noise field.
#pragma once

#include "Scene/ObjectModifier.h"
#include "Utils/LocalTimer.h"

#include <d3dx9math.h>

#include <vector>

class GeomObject;

class MaxNoiseModifier : public ObjectModifier {
public:
    struct VertexRecord {
        D3DXVECTOR3 rest;
        float distance; // from the object's origin
        float weight;
    };

    MaxNoiseModifier() = default;

    void SetParameters(float scale, float phaseSpeed, float phaseOffset, const D3DXVECTOR3& strength,
                       bool distanceWeighted);
    void SetScale(float scale) { m_fScale = scale; }
    void SetPhaseSpeed(float speed) { m_fPhaseSpeed = speed; }
    void SetStrength(const D3DXVECTOR3& strength) { m_vStrength = strength; }
    void SetPhaseOffset(float offset);
    void SetDistanceWeighted(bool weighted);
    // Full strength up to start, none from end on, linear between.
    void SetDistanceFade(bool on, float start, float end);
    // The noise field moves by direction * speed at every change.
    void SetDrift(const D3DXVECTOR3& direction, float speed);

    // Takes the rest positions (once per mesh) and makes the vertex records.
    void Setup(GeomObject& object);
    void Apply(Object* object) override;

    const std::vector<std::vector<VertexRecord>>& GetRecords() const { return m_Records; }

private:
    float m_fScale = 1.0f;
    float m_fPhaseSpeed = 1.0f;
    float m_fPhaseOffset = 0.0f;
    D3DXVECTOR3 m_vStrength{0, 0, 0};
    std::vector<std::vector<VertexRecord>> m_Records;
    std::vector<std::vector<D3DXVECTOR3>> m_RestPositions;
    bool m_bSetUp = false;
    bool m_bDistanceWeighted = false;
    float m_fPhase = 0.0f;
    CLocalTimer m_Clock;
    bool m_bDistanceFade = false;
    float m_fFadeStart = 0.0f;
    float m_fFadeEnd = 100.0f;
    float m_fLastClockTime = 0.0f;
    D3DXVECTOR3 m_vDrift{0, 0, 0};
    D3DXVECTOR3 m_vDriftDirection{0, 0, 0};
    float m_fDriftSpeed = 0.0f;
};
