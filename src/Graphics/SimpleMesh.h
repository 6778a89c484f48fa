// A growable list of vertices and 32-bit indices of one fixed-function
// vertex format, uploaded into dynamic buffers named "SimpleMesh" that grow
// with 20 % headroom and never shrink. The debug overlay keeps its lines and
// triangles in three of them.
#pragma once

#include "Graphics/BufferManager.h"

#include <d3d9.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class SimpleMesh {
public:
    SimpleMesh(DWORD fvf, UINT recordSize, D3DPRIMITIVETYPE primitive);

    // Appends one record of the mesh's size; returns its number.
    uint32_t AddVertex(const void* record);
    void AddIndex(uint32_t index) { m_Indices.push_back(index); }
    uint32_t GetVertexCount() const { return uint32_t(m_Vertices.size() / m_uRecordSize); }
    uint32_t GetIndexCount() const { return uint32_t(m_Indices.size()); }
    const BYTE* GetVertexData() const { return m_Vertices.data(); }
    const std::vector<uint32_t>& GetIndices() const { return m_Indices; }
    // Keeps the storage and the buffers.
    void Clear();

    void Reserve(uint32_t vertexCount, uint32_t indexCount);
    void Upload();
    // Nothing when either list is empty.
    void Draw();

    uint32_t GetVertexCapacity() const { return m_uVertexCapacity; }
    uint32_t GetIndexCapacity() const { return m_uIndexCapacity; }

private:
    DWORD m_dwFvf;
    UINT m_uRecordSize;
    D3DPRIMITIVETYPE m_Primitive;
    std::vector<BYTE> m_Vertices;
    std::vector<uint32_t> m_Indices;
    std::shared_ptr<CManagedVertexBuffer> m_pVertexBuffer;
    std::shared_ptr<CManagedIndexBuffer> m_pIndexBuffer;
    uint32_t m_uVertexCapacity = 0;
    uint32_t m_uIndexCapacity = 0;
};
