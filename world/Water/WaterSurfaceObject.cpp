/*
 * Copies the lake's first mesh into pooled buffers and draws it from there. Create reads the
 * layout from the mesh, allocates both blocks and fills them, moving positions to world space;
 * Draw refreshes the blocks and binds them at their offsets. Because the world matrix is applied
 * only in Create, later movement of the object does not reach the copy.
 */
#include "WaterSurfaceObject.h"

#include "Graphics/DeviceStateManager.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"

#include <algorithm>
#include <cstring>

HRESULT WaterSurfaceObject::Create(GeomObject* object)
{
    m_vPosition = *object->GetPosition();
    if (!m_pStates)
        m_pStates = CDeviceStateManager::Instance();
    if (!m_pDevice)
        m_pDevice = m_pStates->m_pDevice;
    if (!m_pDevice || object->m_Meshes.empty())
        return E_FAIL;
    const Mesh& mesh = *object->m_Meshes[0];
    m_iVertexCount = int(mesh.m_dwVertexCount);
    m_iStride = int(mesh.m_dwStride);
    m_iTriangleCount = int(mesh.m_dwTriangleCount);
    m_dwFVF = mesh.m_dwFVF;

    const D3DFORMAT indexFormat = mesh.GetIndexFormat();
    const UINT indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    m_pVertices =
        CVertexBufferManager::Instance()->CreateBuffer(UINT(m_iStride * m_iVertexCount), m_dwFVF, D3DUSAGE_WRITEONLY,
                                                       D3DPOOL_DEFAULT, false, "WaterSurfaceObject_Vertices");
    m_pIndices = CIndexBufferManager::Instance()->CreateBuffer(UINT(m_iTriangleCount) * 3 * indexSize, indexFormat,
                                                               D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, false,
                                                               "WaterSurfaceObject_Indices");

    if (auto* vertices = static_cast<BYTE*>(m_pVertices->Lock(true))) {
        const std::vector<uint8_t>& source = *mesh.m_pVertexData;
        // Bounded by both sizes, so neither the source nor the locked block is overrun; the vertex
        // count below is bounded likewise, and its max avoids dividing by a zero stride.
        std::memcpy(vertices, source.data(), std::min<size_t>(source.size(), m_pVertices->GetSize()));
        const int count = std::min<int>(m_iVertexCount, int(source.size() / std::max(m_iStride, 1)));
        for (int i = 0; i < count; ++i) {
            // Relies on the position being the first field of each vertex. Any other fields are
            // copied unchanged.
            auto* position = reinterpret_cast<D3DXVECTOR3*>(vertices + size_t(i) * m_iStride);
            D3DXVec3TransformCoord(position, position, &object->m_mWorld);
        }
    }
    if (void* indices = m_pIndices->Lock(true)) {
        const std::vector<uint32_t>& source = *mesh.m_pIndexData;
        const size_t count = std::min<size_t>(source.size(), m_pIndices->GetSize() / indexSize);
        WriteIndices(source.data(), count, indexSize, indices);
    }
    return S_OK;
}

void WaterSurfaceObject::Draw()
{
    if (!m_pStates)
        m_pStates = CDeviceStateManager::Instance();
    if (!m_pDevice)
        m_pDevice = m_pStates->m_pDevice;
    if (!m_pDevice || !m_pVertices || !m_pIndices)
        return;
    // Both updates come before the buffers are asked for; if either is still null, the draw is
    // skipped.
    m_pVertices->Update();
    m_pIndices->Update();
    if (!m_pVertices->GetBuffer() || !m_pIndices->GetBuffer())
        return;
    m_pDevice->SetStreamSource(0, m_pVertices->GetBuffer(), m_pVertices->GetOffset(), UINT(m_iStride));
    m_pDevice->SetIndices(m_pIndices->GetBuffer());
    // The vertex offset was given in bytes to SetStreamSource, so the base vertex stays 0. The
    // index offset has to become a count: 600 bytes of 2-byte indices start at index 300.
    m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(m_iVertexCount),
                                    m_pIndices->GetOffset() / m_pIndices->GetElementSize(), UINT(m_iTriangleCount));
}
