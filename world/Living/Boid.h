// One bat of the flock: its clone in the scene, where it is and where it
// heads, and the steering weights every bird of the flock shares. Each step
// it steers by the flocking rules, moves, and places its clone oriented along
// its heading, banked into turns, scaled and bobbed by noise.
#pragma once

#include "Utils/LocalTimer.h"

#include <d3dx9math.h>

class BoidArea;
class GeomObject;
class Object;

class Boid {
public:
    Boid(BoidArea& area, GeomObject* geometry, Object* object);

    void Update(float delta);
    void UpdateTransform();

    GeomObject* m_pGeomObject; // the clone; the scene owns it
    Object* m_pObject;
    D3DXVECTOR3 m_vPosition;
    D3DXVECTOR3 m_vHeading;
    D3DXVECTOR3 m_vPrevHeading{0, 0, 0};
    bool m_bHasPrevHeading = false;
    float m_fRoll = 0.0f;
    float m_fSpeed = 100.0f;
    BoidArea& m_Area;
    float m_fCenterOfMassFactor = 1.0f;
    float m_fFlockSpeedFactor = 1.0f; // kept for the panel; no rule reads it
    float m_fCollisionFactor = 1.0f;
    float m_fCollisionCheckRadius = 100.0f;
    float m_fAreaDimensionsFactor = 1.0f;
    float m_fFlockDirectionFactor = 1.0f;
    float m_fFlockDirectionCheckRadius = 150.0f;
    float m_fObstacleCorrectionFactor = 1.0f;
    float m_fObstacleCheckDistance = 100.0f;
    float m_fZAxizMovementFactor = 0.98f;
    float m_fWaitTime = 0.0f;
    CLocalTimer m_NoiseClock;
    D3DXVECTOR3 m_vNoiseAmplitude{1, 1, 1};
    D3DXVECTOR3 m_vNoiseFrequency{1, 1, 1};
    bool m_bNoise = false;
    float m_fScale = 1.0f;
    float m_fRollMaxAngle = 0.0f; // degrees
    float m_fRollStrength = 0.0f;

private:
    void Steer(const D3DXVECTOR3& direction, float weight);
    void Separate(float delta);
    void Align(float delta);
    void AvoidObstacles(float delta);
};
