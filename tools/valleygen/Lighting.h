// Baked moonlight. Each vertex gets its light as the second texture
// coordinate into the light ramp ("LightRamp.png", a "Light" map): u is the
// moonlight received (Lambert, shadowed by the ground, the buildings and the
// trees' crowns, plus a little sky light), v the warm light of windows and
// fires nearby. The ramp turns that into the night palette: blue shadows,
// cool moonlight, warm pools.
#pragma once

#include "Image.h"
#include "MeshBuilder.h"

#include <d3dx9math.h>

#include <vector>

namespace Valley {

class CLighting {
public:
    CLighting();
    void AddBoxOccluder(const D3DXVECTOR3& min, const D3DXVECTOR3& max);
    void AddSphereOccluder(const D3DXVECTOR3& centre, float radius);
    void AddWarmLight(const D3DXVECTOR3& position, float strength, float radius);

    // Fills the light coordinates of the mesh placed in the world by world.
    // With ownNormals false the normals point away from centre (tree crowns).
    void Bake(CMeshBuilder& mesh, const D3DXMATRIX& world, float skyShare = 0.18f) const;
    void BakeFromCentre(CMeshBuilder& mesh, const D3DXMATRIX& world, const D3DXVECTOR3& centre) const;
    // Moonlight (0..1) and warmth at a world point with its normal.
    D3DXVECTOR2 LightAt(const D3DXVECTOR3& position, const D3DXVECTOR3& normal, float skyShare) const;
    bool InMoonShadow(const D3DXVECTOR3& position) const;

    static CImage Ramp();

private:
    struct Box {
        D3DXVECTOR3 min, max;
    };
    struct Sphere {
        D3DXVECTOR3 centre;
        float radius;
    };
    struct Warm {
        D3DXVECTOR3 position;
        float strength, radius;
    };
    D3DXVECTOR3 m_vMoon;
    std::vector<Box> m_Boxes;
    std::vector<Sphere> m_Spheres;
    std::vector<Warm> m_Warm;
};

} // namespace Valley
