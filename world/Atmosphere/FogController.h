// Distance fog keyed by the direction the camera looks in: eight fog points
// spread evenly round the horizon, each with a colour and a density, blended
// between the two points either side of the camera's heading and, when the
// camera looks steeply up or down, towards a separate high- or low-angle fog.
// Every value is a tunable parameter:
//     FogController fog;
//     fog.Setup(tuning, "Fog.Controller", "Panorama_far");
//     fog.m_pCamera = scene.m_pCurrentCamera;
//     float heading, pitch;
//     fog.GetCameraAngles(&heading, &pitch);
//     fog.Update(heading, pitch); // then read m_ResultColor and m_fResultDensity
#pragma once

#include <d3dx9math.h>

#include <string>
#include <vector>

class Camera;
class TuningControl;

struct FogPoint {
    float m_fAngle = 0.0f; // radians, 0..2 pi
    D3DXCOLOR m_Color{0, 0, 0, 0};
    float m_fDensity = 0.0f;
};

// Degrees to radians with the single-precision factor the tuning values are written for.
float DegToRad(float degrees);
// x brought into 0..2 pi.
float WrapAngle(float x);
// The value at angle x between A at angle a and B at angle b, going round the
// circle from a to b.
float LerpByAngle(float x, float valueA, float valueB, float a, float b);
D3DXCOLOR LerpColorByAngle(float x, const D3DXCOLOR& colorA, const D3DXCOLOR& colorB, float a, float b);

class FogController {
public:
    // Makes the eight points and binds every value to the tuning parameters
    // below prefix for the group (see FogController.cpp for the names).
    void Setup(TuningControl& tuning, const std::string& prefix, const std::string& group);

    void SetStartAngle(float radians);
    void SetPoint(unsigned index, float radians, const D3DXCOLOR& color, float density);
    void SetHighAngleFog(float minAngle, float maxAngle, const D3DXCOLOR& color);
    void SetLowAngleFog(float minAngle, float maxAngle, const D3DXCOLOR& color);
    void SetHighAngleDensity(float density) { m_fHighAngleDensity = density; }
    void SetLowAngleDensity(float density) { m_fLowAngleDensity = density; }

    // The camera's heading (0..2 pi) and pitch (negative above the horizon).
    void GetCameraAngles(float* heading, float* pitch) const;
    void Update(float heading, float pitch);

    std::vector<FogPoint> m_Points;
    float m_fLowAngleMin = 0.0f;
    float m_fHighAngleMin = 0.0f;
    float m_fLowAngleMax = 0.0f;
    D3DXCOLOR m_LowAngleColor{0, 0, 0, 0};
    float m_fLowAngleDensity = 0.0f;
    float m_fHighAngleMax = 0.0f;
    D3DXCOLOR m_HighAngleColor{0, 0, 0, 0};
    float m_fHighAngleDensity = 0.0f;
    Camera* m_pCamera = nullptr; // not owned; set before GetCameraAngles
    D3DXCOLOR m_ResultColor{0, 0, 0, 0};
    float m_fResultDensity = 0.0f;
    float m_fStartAngle = 0.0f;
};
