// The fireflies of the valley: one set per "Dummy_Firefly<digits>" geometry
// object, in a box around it sized by "Fireflies.<dummy>.Size.x/y/z". A dummy
// without keys of its own takes those of "Dummy_Firefly01" (except the blink).
#pragma once

#include "Fireflies.h"

#include <d3dx9math.h>

#include <map>
#include <memory>
#include <vector>

class Camera;
class Scene;
class TuningControl;

class CFireflyGroups {
public:
    ~CFireflyGroups();

    void SetupFireflies(Scene& scene, TuningControl& tuning);
    // Draws every set, in creation order.
    void RenderFireflies(Camera& camera);

    std::vector<std::unique_ptr<CFireflies>> m_Sets;
    // The sizes last set per group index; the boxes keep the sizes they were
    // made with.
    std::map<int, D3DXVECTOR3> m_GroupSizes;
    IDirect3DTexture9* m_pTexture = nullptr;

private:
    // Expires with the groups: the tuning tree may outlive them.
    std::shared_ptr<const void> m_pLifetime = std::make_shared<int>(0);
};
