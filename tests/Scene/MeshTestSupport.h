// Pack meshes for the mesh, tangent and culling tests: vertices of position,
// normal and texture coordinates laid out as their format says.
#pragma once

#include "Scene/Scene.pb.h"

#include <d3dx9math.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct PlainVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

constexpr uint32_t kPlainFvf = 0x112; // position, normal, one texture-coordinate set

inline ScenePack::Mesh MakePackMesh(const std::vector<PlainVertex>& vertices, const std::vector<uint16_t>& indices,
                                    uint32_t fvf = kPlainFvf, const std::string& material = "Stone")
{
    ScenePack::Mesh mesh;
    mesh.set_materialname(material);
    mesh.set_vertexformat(int32_t(fvf));
    mesh.set_numvertices(int32_t(vertices.size()));
    mesh.set_vertices(
        std::string(reinterpret_cast<const char*>(vertices.data()), vertices.size() * sizeof(PlainVertex)));
    mesh.set_numindices(int32_t(indices.size()));
    mesh.set_indices(std::string(reinterpret_cast<const char*>(indices.data()), indices.size() * 2));
    return mesh;
}

// A unit quad in the z = 0 plane with u along x and v along y.
inline ScenePack::Mesh MakeQuadMesh(float x0 = 0, float y0 = 0, float size = 1, float z = 0)
{
    return MakePackMesh({{x0, y0, z, 0, 0, 1, 0, 0},
                         {x0 + size, y0, z, 0, 0, 1, 1, 0},
                         {x0 + size, y0 + size, z, 0, 0, 1, 1, 1},
                         {x0, y0 + size, z, 0, 0, 1, 0, 1}},
                        {0, 1, 2, 0, 2, 3});
}
