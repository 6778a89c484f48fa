// A spatial tree of a mesh's triangles: cubic nodes split into eight down to
// depth 6 while they touch at least two triangles; leaves list the triangles
// that touch their cube.
#pragma once

#include <d3dx9math.h>

#include <array>
#include <cstdint>
#include <vector>

class Mesh;

struct TriangleTreeNode {
    using Triangle = std::array<uint32_t, 3>;
    static constexpr int MaxDepth = 6;

    std::vector<Triangle> triangles; // leaves only
    std::vector<TriangleTreeNode> children; // 0 or 8
    D3DXVECTOR3 centre{0, 0, 0};
    float size = 0; // edge length

    void Build(float edge, const D3DXVECTOR3& middle, const std::vector<Triangle>& candidates,
               const std::vector<D3DXVECTOR3>& positions, int depth);
    // The cube's corners under matrix, and its twelve edges as corner pairs.
    std::array<D3DXVECTOR3, 8> GetCorners(const D3DXMATRIX& matrix) const;
    static const int Edges[12][2];
    // Every node holding triangles as a white cube on the debug overlay,
    // placed by matrix.
    void Draw(const D3DXMATRIX& matrix) const;
};

// The root over the mesh's triangles: a cube centred on the origin whose
// half edge is the largest coordinate of the mesh's box.
TriangleTreeNode BuildTriangleTree(const Mesh& mesh);
