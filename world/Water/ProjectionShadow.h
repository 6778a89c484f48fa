// A texture ("Rotor_shadow_01.png", a mill rotor's silhouette, white where
// there is no shadow) projected from a scene camera along its view axis
// onto receiver objects and multiplied into the frame, turning about the
// projector's axis at a tunable speed. Receivers are drawn only by this
// pass, once per part, with fixed-function stages that generate texture
// coordinates from camera-space positions.
//     CProjectionShadow shadow(scene);
//     shadow.m_pViewerCamera = shadow.m_pProjectorCamera = projector;
//     shadow.LoadProjectionTexture("Rotor_shadow_01.png");
//     shadow.AddShadowedObject("Mill_01_shadow_catcher");
//     shadow.Validate();
//     // each frame: shadow.m_pViewerCamera = camera; shadow.Update(); shadow.Render(camera);
#pragma once

#include "Utils/LocalTimer.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <string>
#include <vector>

class Camera;
class CDeviceStateManager;
class GeomObject;
class Light;
class Material;
class Scene;

class CProjectionShadow {
public:
    explicit CProjectionShadow(Scene* scene);
    ~CProjectionShadow();
    CProjectionShadow(const CProjectionShadow&) = delete;
    CProjectionShadow& operator=(const CProjectionShadow&) = delete;

    void LoadProjectionTexture(const std::string& name);
    void AddShadowedObject(const std::string& name);
    // Checks that the device can draw every receiver's pass; false leaves
    // the shadow inactive.
    bool Validate();
    // The texture matrix for this frame.
    void Update();
    void Render(Camera* viewer);

    std::vector<GeomObject*> m_ShadowedObjects;
    D3DXMATRIX m_mTexture;
    CDeviceStateManager* m_pStates;
    IDirect3DTexture9* m_pProjectionTexture = nullptr;
    Camera* m_pViewerCamera = nullptr;
    Camera* m_pProjectorCamera = nullptr;
    float m_fProjectionWidth = 1024;
    float m_fProjectionHeight = 768;
    float m_fZAngle = 0;
    CLocalTimer m_RotationTimer;
    float m_fRotationAngle = 0;
    float m_fRotationSpeed = 0;
    float m_fInitialAngle = 0;
    Scene* m_pScene;
    std::vector<Light*> m_Lights;
    bool m_bActive = false;

private:
    // Stage, sampler and render states of the two passes.
    void SetPlainPassStates(const Material* material);
    void SetLightMapPassStates(const Material& material, IDirect3DBaseTexture9* lightMap);
    std::vector<Light*> SceneLights() const;
};

// The light-map texture of a material, null when it has none.
IDirect3DBaseTexture9* LightMapTextureOf(Material* material);
