// The sky of the landscape: the "Skybox.*" dome objects drawn behind everything in
// two passes with the starry sky between them (opaque, then blended so the dome's
// translucent parts lie over the stars), and the far panorama, the moon and its
// halo, which the world scene draws itself after the sky.
#pragma once

#include <d3d9types.h>

#include <functional>
#include <vector>

class Camera;
class CTimer;
class GeomObject;
class Scene;

// The sky's clock: the astronomical clock's speed-up timer, whose speed is the tuned
// "StarrySky.SpeedUpFactor".
CTimer* GetSkyTimer();

class CSkyDome {
public:
    // Takes the dome objects, the far panorama, the moon and its halo out of the
    // scene's render queue; the dome samples its textures clamped and writes no depth.
    void InitSkybox(Scene* scene);
    // Draws the dome for the camera with drawStarrySky between its two passes, all
    // at the far-plane depth and without fog. When the starry sky paints the whole
    // sky (starsCoverDome), the dome's first pass would never show and is left out.
    void RenderSky(Camera* camera, const std::function<void()>& drawStarrySky, bool starsCoverDome = false);

    const std::vector<GeomObject*>& GetSkyboxObjects() const { return m_SkyboxObjects; }
    GeomObject* GetPanorama() const { return m_pPanorama; }
    GeomObject* GetMoon() const { return m_pMoon; }
    GeomObject* GetMoonHalo() const { return m_pMoonHalo; }

private:
    std::vector<GeomObject*> m_SkyboxObjects;
    GeomObject* m_pPanorama = nullptr;
    GeomObject* m_pMoon = nullptr;
    GeomObject* m_pMoonHalo = nullptr;
};

// The projection that puts every vertex at depth 0.999999, just in front of the far
// plane, whatever its distance: the depth column becomes 0.999999 times the w column.
D3DMATRIX FarPlaneProjection(const D3DMATRIX& projection);
