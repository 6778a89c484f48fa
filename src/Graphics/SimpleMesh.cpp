#include "Graphics/SimpleMesh.h"

#include "Graphics/DeviceStateManager.h"

SimpleMesh::SimpleMesh(DWORD fvf, UINT recordSize, D3DPRIMITIVETYPE primitive)
    : m_dwFvf(fvf)
    , m_uRecordSize(recordSize)
    , m_Primitive(primitive)
{
}

uint32_t SimpleMesh::AddVertex(const void* record)
{
    const BYTE* bytes = static_cast<const BYTE*>(record);
    m_Vertices.insert(m_Vertices.end(), bytes, bytes + m_uRecordSize);
    return GetVertexCount() - 1;
}

void SimpleMesh::Clear()
{
    m_Vertices.clear();
    m_Indices.clear();
}

void SimpleMesh::Reserve(uint32_t vertexCount, uint32_t indexCount)
{
    constexpr DWORD kUsage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
    if (m_uVertexCapacity < vertexCount) {
        m_uVertexCapacity = uint32_t(double(vertexCount) * 1.2);
        m_pVertexBuffer = CVertexBufferManager::Instance()->CreateBuffer(m_uVertexCapacity * m_uRecordSize, m_dwFvf,
                                                                         kUsage, D3DPOOL_DEFAULT, false, "SimpleMesh");
    }
    if (m_uIndexCapacity < indexCount) {
        m_uIndexCapacity = uint32_t(double(indexCount) * 1.2);
        m_pIndexBuffer = CIndexBufferManager::Instance()->CreateBuffer(m_uIndexCapacity * 4, D3DFMT_INDEX32, kUsage,
                                                                       D3DPOOL_DEFAULT, false, "SimpleMesh");
    }
}

void SimpleMesh::Upload()
{
    if (m_Vertices.empty() || m_Indices.empty())
        return;
    Reserve(GetVertexCount(), GetIndexCount());
    std::memcpy(m_pVertexBuffer->Lock(true), m_Vertices.data(), m_Vertices.size());
    std::memcpy(m_pIndexBuffer->Lock(true), m_Indices.data(), m_Indices.size() * sizeof(uint32_t));
}

void SimpleMesh::Draw()
{
    IDirect3DDevice9* device = CDeviceStateManager::Instance()->m_pDevice;
    if (m_Vertices.empty() || m_Indices.empty() || !device)
        return;
    Upload();
    m_pVertexBuffer->Update();
    m_pIndexBuffer->Update();
    device->SetStreamSource(0, m_pVertexBuffer->GetBuffer(), m_pVertexBuffer->GetOffset(), m_uRecordSize);
    device->SetIndices(m_pIndexBuffer->GetBuffer());
    device->SetVertexShader(nullptr);
    device->SetFVF(m_dwFvf);
    const UINT primitives = m_Primitive == D3DPT_LINELIST ? GetIndexCount() / 2 : GetIndexCount() / 3;
    if (primitives)
        device->DrawIndexedPrimitive(m_Primitive, 0, 0, GetVertexCount(),
                                     m_pIndexBuffer->GetOffset() / m_pIndexBuffer->GetElementSize(), primitives);
}
