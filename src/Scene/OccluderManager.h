// Flat occluders: each frame, every occluder the camera can see becomes a
// volume of five planes (its own plane and four through the camera position
// and its edges); a mesh whose box lies inside one volume is not drawn.
#pragma once

#include <d3dx9math.h>

#include <vector>

class Camera;
class GeomObject;

class COccluderManager {
public:
    struct Occluder {
        D3DXVECTOR3 corners[4];
        GeomObject* object = nullptr;
        D3DXPLANE planes[5] = {};
    };

    // Takes the occluder's rectangle from its first mesh's box; enables the
    // manager.
    void AddOccluder(GeomObject* object);
    // Drops every record of the object, also from this frame's volumes.
    void RemoveOccluder(const GeomObject* object);
    // Rebuilds the active volumes for camera against the published frustum.
    void Update(Camera* camera);
    // True when some active volume holds every one of the points.
    bool IsHidden(const D3DXVECTOR3* points, size_t count) const;

    const std::vector<Occluder>& GetActiveVolumes() const { return m_ActiveVolumes; }
    const std::vector<Occluder>& GetOccluders() const { return m_Occluders; }
    bool IsEnabled() const { return m_bEnabled; }
    // A disabled manager hides nothing.
    void SetEnabled(bool enabled) { m_bEnabled = enabled; }

private:
    std::vector<Occluder> m_Occluders;
    std::vector<Occluder> m_ActiveVolumes;
    bool m_bEnabled = false;
    const D3DXPLANE* m_pFrustumPlanes = nullptr;
    D3DXVECTOR3 m_vCameraPosition{0, 0, 0};
    Camera* m_pCamera = nullptr;
};
