// A copy of one indexed triangle mesh cut to a camera's view frustum:
// triangles inside stay, triangles crossing a plane are clipped and fanned
// back into triangles, triangles outside vanish. The result lives in buffers
// of its own ("FrustumClipping") with room for 1.5 times the source; a
// triangle whose pieces would not fit is left out and the first such clip is
// logged, so nothing is ever written past the buffers.
#pragma once

#include "Graphics/BufferManager.h"
#include "Scene/Mesh.h"

#include <d3dx9math.h>

#include <cstdint>
#include <memory>
#include <vector>

class Camera;

// Six planes (left, right, top, bottom, near, far) of the frustum that a
// combined world-view-projection matrix describes; not normalised.
void ExtractFrustumPlanes(const D3DXMATRIX& matrix, D3DXPLANE planes[6]);
float PlaneDotPoint(const D3DXPLANE& plane, const D3DXVECTOR3& point);
// Divides by the length through a refined reciprocal estimate.
void Vec3Normalize(D3DXVECTOR3* vector);

// Where a clip writes and how much room it has.
struct ClipTarget {
    uint8_t* vertices;
    uint32_t vertexCapacity;
    uint16_t* indices;
    uint32_t indexCapacity;
};
struct ClipCounts {
    uint32_t vertices = 0;
    uint32_t indices = 0;
    uint32_t droppedTriangles = 0; // left out for want of room
};
// Copies the source vertices to the target's start and appends new vertices
// after them; the source must fit the target's vertex room.
ClipCounts ClipTriangles(const uint8_t* vertices, uint32_t vertexCount, uint32_t stride, const FvfLayout& layout,
                         const uint16_t* indices, uint32_t indexCount, const D3DXPLANE planes[6],
                         const ClipTarget& target);

class FrustumClipping {
public:
    FrustumClipping() = default;
    FrustumClipping(const FrustumClipping&) = delete;
    FrustumClipping& operator=(const FrustumClipping&) = delete;

    // The source keeps its vertex buffer; its 16-bit index list is copied.
    // False, logged, for a 32-bit index buffer or a missing buffer.
    bool Init(std::shared_ptr<CManagedVertexBuffer> vertices, std::shared_ptr<CManagedIndexBuffer> indices);
    void SetCamera(Camera* camera) { m_pCamera = camera; }
    // Cuts the source placed by world to the camera's frustum.
    void Clip(const D3DXMATRIX& world);

    std::shared_ptr<CManagedIndexBuffer> GetIndexBuffer() const { return m_pIndexBuffer; }
    std::shared_ptr<CManagedVertexBuffer> GetVertexBuffer() const { return m_pVertexBuffer; }
    uint32_t GetVertexCount() const { return m_uVertexCount; }
    uint32_t GetIndexCount() const { return m_uIndexCount; }

private:
    Camera* m_pCamera = nullptr;
    uint32_t m_uIndexCapacity = 0;
    uint32_t m_uVertexCapacity = 0;
    uint32_t m_uSourceVertexCount = 0;
    uint32_t m_uSourceIndexCount = 0;
    std::shared_ptr<CManagedVertexBuffer> m_pSourceVertices;
    std::vector<uint16_t> m_SourceIndices;
    uint32_t m_uVertexCount = 0;
    uint32_t m_uIndexCount = 0;
    std::shared_ptr<CManagedIndexBuffer> m_pIndexBuffer;
    std::shared_ptr<CManagedVertexBuffer> m_pVertexBuffer;
    FvfLayout m_Layout;
    uint32_t m_uVertexSize = 0;
    bool m_bOverflowLogged = false;
};
