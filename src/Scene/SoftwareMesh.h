// The positions and normals of one mesh of a later mesh frame of a
// vertex-animated geometry object, kept in system memory: the object blends
// two of them into the vertices of its drawn mesh.
#pragma once

#include "Utils/RefCounter.h"

#include <d3dx9math.h>

#include <vector>

namespace ScenePack {
class Mesh;
}

class SoftwareMesh : public RefCounter {
public:
    struct Vertex {
        D3DXVECTOR3 position;
        D3DXVECTOR3 normal;
    };

    // Takes position and normal of every vertex of the pack mesh; a mesh
    // whose bytes do not hold its vertex count gives no vertices.
    explicit SoftwareMesh(const ScenePack::Mesh& mesh);

    std::vector<Vertex> m_Vertices;
};
