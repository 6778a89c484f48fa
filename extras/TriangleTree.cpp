#include "TriangleTree.h"

#include "TriangleBoxOverlap.h"

#include "Graphics/DebugInfo.h"

#include "Scene/Mesh.h"

#include <cmath>

const int TriangleTreeNode::Edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                            {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

void TriangleTreeNode::Build(float edge, const D3DXVECTOR3& middle, const std::vector<Triangle>& candidates,
                             const std::vector<D3DXVECTOR3>& positions, int depth)
{
    size = edge;
    centre = middle;
    triangles.clear();
    children.clear();
    std::vector<Triangle> kept;
    for (const Triangle& triangle : candidates) {
        D3DXVECTOR3 unit[3];
        for (int i = 0; i < 3; ++i)
            unit[i] = (positions[triangle[i]] - centre) / size;
        if (TriangleCubeIntersection(unit[0], unit[1], unit[2]) == 0)
            kept.push_back(triangle);
    }
    if (kept.size() >= 2 && depth < MaxDepth) {
        static const float signs[8][3] = {{1, 1, 1},  {1, 1, -1},  {-1, 1, -1},  {-1, 1, 1},
                                          {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}};
        children.resize(8);
        const float quarter = size / 4;
        for (int i = 0; i < 8; ++i)
            children[i].Build(size / 2, centre + D3DXVECTOR3(signs[i][0], signs[i][1], signs[i][2]) * quarter, kept,
                              positions, depth + 1);
        return;
    }
    triangles = std::move(kept);
}

std::array<D3DXVECTOR3, 8> TriangleTreeNode::GetCorners(const D3DXMATRIX& matrix) const
{
    static const float signs[8][3] = {{-1, 1, 1},  {1, 1, 1},  {1, 1, -1},  {-1, 1, -1},
                                      {-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}};
    std::array<D3DXVECTOR3, 8> corners;
    for (int i = 0; i < 8; ++i) {
        const D3DXVECTOR3 corner = centre + D3DXVECTOR3(signs[i][0], signs[i][1], signs[i][2]) * (size / 2);
        D3DXVec3TransformCoord(&corners[i], &corner, &matrix);
    }
    return corners;
}

void TriangleTreeNode::Draw(const D3DXMATRIX& matrix) const
{
    if (!triangles.empty()) {
        const std::array<D3DXVECTOR3, 8> corners = GetCorners(matrix);
        CDebugInfo::GetInstance()->DrawBoxCorners(corners.data(), D3DXCOLOR(1, 1, 1, 1));
    }
    for (const TriangleTreeNode& child : children)
        child.Draw(matrix);
}

TriangleTreeNode BuildTriangleTree(const Mesh& mesh)
{
    std::vector<D3DXVECTOR3> positions(mesh.m_dwVertexCount);
    for (uint32_t v = 0; v < mesh.m_dwVertexCount; ++v)
        positions[v] = mesh.GetPosition(v);
    std::vector<TriangleTreeNode::Triangle> triangles;
    const std::vector<uint32_t>& indices = *mesh.m_pIndexData;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        if (indices[i] < positions.size() && indices[i + 1] < positions.size() && indices[i + 2] < positions.size())
            triangles.push_back({indices[i], indices[i + 1], indices[i + 2]});
    float extent = 0;
    for (const D3DXVECTOR3& corner : mesh.m_Corners)
        extent = std::fmax(extent, std::fmax(std::fabs(corner.x), std::fmax(std::fabs(corner.y), std::fabs(corner.z))));
    TriangleTreeNode root;
    // An empty box has no size to divide by: the root keeps no triangles.
    if (extent > 0)
        root.Build(2 * extent, D3DXVECTOR3(0, 0, 0), triangles, positions, 0);
    return root;
}
