#include "MeshVertexEdit.h"

#include "Scene/Mesh.h"

#include <cstring>

std::vector<uint8_t>& GetDrawnVertices(Mesh& mesh)
{
    return const_cast<std::vector<uint8_t>&>(mesh.SelectVertexData(mesh.m_bSmoothNormals));
}

D3DXVECTOR3 GetVertexPosition(Mesh& mesh, uint32_t vertex)
{
    D3DXVECTOR3 position;
    std::memcpy(&position, GetDrawnVertices(mesh).data() + size_t(vertex) * mesh.m_dwStride, sizeof(position));
    return position;
}

void SetVertexPosition(Mesh& mesh, uint32_t vertex, const D3DXVECTOR3& position)
{
    std::memcpy(GetDrawnVertices(mesh).data() + size_t(vertex) * mesh.m_dwStride, &position, sizeof(position));
}

void UploadVertices(Mesh& mesh)
{
    if (!mesh.m_pVertexBuffer)
        return;
    const std::vector<uint8_t>& vertices = GetDrawnVertices(mesh);
    if (void* target = mesh.m_pVertexBuffer->Lock(true))
        std::memcpy(target, vertices.data(), vertices.size());
}
