// Per-vertex tangent frames for bump mapping. Triangle tangents come from the
// texture-coordinate derivatives and are summed per vertex weighted by area;
// a vertex whose triangles disagree on the direction of the tangent or the
// binormal (angle over 90 degrees, as at a texture mirror seam) is split, so
// the vertex list may grow and the triangles are rewritten to match.
#pragma once

#include <d3dx9math.h>

#include <cstdint>
#include <vector>

struct TangentVertex {
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 normal{0, 0, 0};
    float s = 0.0f;
    float t = 0.0f;
    D3DXVECTOR3 tangent{0, 0, 0};
    D3DXVECTOR3 binormal{0, 0, 0};
    float binormalW = 0.0f; // 1 wherever a binormal was computed
};

// Replaces vertices with the split list, rewrites indices (three per
// triangle) over it and fills vertexMap with, for each new vertex, the input
// vertex it was made from. Refuses (false, nothing changed) an index list
// that is not whole triangles or names a vertex beyond the list.
bool GenerateTangentSpace(std::vector<TangentVertex>& vertices, std::vector<uint32_t>& indices,
                          std::vector<uint32_t>& vertexMap);
