// The bat flock: clones a template object of the scene once per bird (the
// count depends on the graphics quality), moves the birds by the flocking
// rules inside a box-shaped area, and binds every weight to the "Boids."
// tunable parameters. The owner steps it each frame (see BatFlock).
#pragma once

#include "Boid.h"
#include "BoidObstacle.h"
#include "Utils/LocalTimer.h"
#include "Utils/QueryPerformanceTimer.h"

#include <d3dx9math.h>

#include <memory>
#include <string>
#include <vector>

class Scene;
class TuningControl;

class BoidArea {
public:
    BoidArea(Scene& scene, TuningControl& tuning, int quality, const std::string& templateName,
             const std::string& prefix);
    BoidArea(const BoidArea&) = delete;
    BoidArea& operator=(const BoidArea&) = delete;

    // One simulation step of every bird.
    void Update(float delta);
    // The twelve edges of the area box as white debug lines.
    void DrawBoundingBox();

    void SetUsageSmoothedUpdate(float value) { m_bSmoothedUpdate = value != 0; }
    void SetMaxUpdateDelta(float value);
    void SetMaxUpdates(float value);
    void SetAreaPosition(float x, float y, float z) { m_vAreaPosition = D3DXVECTOR3(x, y, z); }
    void SetAreaDimension(float x, float y, float z) { m_vAreaDimension = D3DXVECTOR3(x, y, z); }
    void SetNoiseAmplitude(float x, float y, float z);
    void SetNoiseFrequency(float x, float y, float z);
    void SetWingWaveSpeed(float minimum, float maximum);
    void SetRoll(float strength, float maxAngle);
    // Sets one steering weight of every bird.
    void SetToAll(float Boid::*field, float value);

    // Whether p lies strictly inside the area box.
    bool IsInside(const D3DXVECTOR3& p) const;

    Scene& m_Scene;
    std::vector<std::unique_ptr<Boid>> m_Boids;
    D3DXVECTOR3 m_vAreaPosition{0, 0, 0};
    D3DXVECTOR3 m_vAreaDimension{300, 300, 200}; // full edge lengths
    D3DXVECTOR3 m_vCenterOfMass{0, 0, 0};
    std::vector<BoidObstacle*> m_Obstacles; // not owned
    CQueryPerformanceTimer m_MeasureTimer;
    CLocalTimer m_Timer;
    bool m_bMeasure = true;
    bool m_bSmoothedUpdate = false;
    float m_fUpdateCost = 0.0f;
    float m_fMaxUpdateDelta = 0.1f;
    int m_nMaxUpdates = 10;
    TuningControl& m_Tuning;
    int m_nQuality;
    std::string m_sTemplateName;
    std::string m_sPrefix;
    float m_fWingWaveSpeedMin = 4.0f;
    float m_fWingWaveSpeedMax = 5.0f;

private:
    void CreateBoids();
    void RegisterTuning();
    // A parameter of the area, created with its default when missing and shown.
    float ReadParameter(const std::string& name, float fallback);

    // Expires with the area: the tuning tree may outlive it.
    std::shared_ptr<const void> m_pLifetime = std::make_shared<int>(0);
};
