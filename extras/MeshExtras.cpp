#include "MeshExtras.h"

#include "Graphics/DebugInfo.h"
#include "Graphics/Material.h"
#include "Scene/Object.h"
#include "Scene/TangentCache.h"
#include "Utils/IStorageFile.h"
#include "Utils/MainStorage.h"
#include "Utils/NativePath.h"

#include <d3dx9.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstring>
#include <vector>

void CopyVertices(const Mesh& mesh, void* destination, size_t size, DWORD fvf)
{
    const std::vector<uint8_t>& source = *mesh.m_pVertexData;
    auto* out = static_cast<uint8_t*>(destination);
    if (fvf == 0 || fvf == mesh.m_dwFVF) {
        std::memcpy(out, source.data(), std::min(size, source.size()));
        return;
    }
    std::memset(out, 0, size);
    const FvfLayout from = GetFvfLayout(mesh.m_dwFVF), to = GetFvfLayout(fvf);
    const size_t stride = D3DXGetFVFVertexSize(fvf);
    if (stride == 0)
        return;
    const uint32_t count = uint32_t(std::min<size_t>(mesh.m_dwVertexCount, size / stride));
    for (uint32_t v = 0; v < count; ++v) {
        const uint8_t* in = source.data() + size_t(v) * mesh.m_dwStride;
        uint8_t* target = out + size_t(v) * stride;
        std::memcpy(target, in, 12);
        if (from.hasNormal && to.hasNormal)
            std::memcpy(target + to.normalOffset, in + from.normalOffset, 12);
        if (from.hasDiffuse && to.hasDiffuse)
            std::memcpy(target + to.diffuseOffset, in + from.diffuseOffset, 4);
        for (int set = 0; set < 3 && set < from.texCoordSetCount && set < to.texCoordSetCount; ++set)
            std::memcpy(target + to.texCoordOffset + 8 * set, in + from.texCoordOffset + 8 * set, 8);
    }
}

void CopyIndices(const Mesh& mesh, void* destination, size_t size)
{
    const std::vector<uint32_t>& indices = *mesh.m_pIndexData;
    const size_t count = std::min(size / 2, indices.size());
    auto* out = static_cast<uint16_t*>(destination);
    for (size_t i = 0; i < count; ++i)
        out[i] = uint16_t(indices[i]);
}

HRESULT FillVertexBuffer(const Mesh& mesh, IDirect3DVertexBuffer9* buffer)
{
    D3DVERTEXBUFFER_DESC desc;
    HRESULT hr = buffer->GetDesc(&desc);
    if (FAILED(hr))
        return hr;
    void* data = nullptr;
    hr = buffer->Lock(0, 0, &data, 0);
    if (FAILED(hr))
        return hr;
    CopyVertices(mesh, data, desc.Size, desc.FVF);
    return buffer->Unlock();
}

HRESULT FillIndexBuffer(const Mesh& mesh, IDirect3DIndexBuffer9* buffer)
{
    D3DINDEXBUFFER_DESC desc;
    HRESULT hr = buffer->GetDesc(&desc);
    if (FAILED(hr))
        return hr;
    void* data = nullptr;
    hr = buffer->Lock(0, 0, &data, 0);
    if (FAILED(hr))
        return hr;
    CopyIndices(mesh, data, desc.Size);
    return buffer->Unlock();
}

void RenameBone(Mesh& mesh, const std::string& oldName, const std::string& newName)
{
    for (Mesh::Bone& bone : mesh.m_Bones)
        if (bone.name == oldName) {
            bone.name = newName;
            return;
        }
}

bool IsMeshInFrustum(const Mesh& mesh, const D3DXMATRIX& world, const D3DXPLANE planes[6])
{
    D3DXVECTOR3 corners[8];
    for (int i = 0; i < 8; ++i)
        D3DXVec3TransformCoord(&corners[i], &mesh.m_Corners[i], &world);
    for (int p = 0; p < 6; ++p) {
        bool passes = false;
        for (const D3DXVECTOR3& corner : corners)
            if (D3DXPlaneDotCoord(&planes[p], &corner) > 0.0f) {
                passes = true;
                break;
            }
        if (!passes)
            return false;
    }
    return true;
}

void SortTrianglesByDistance(const D3DXVECTOR3& eye, const D3DXMATRIX& matrix, bool farFirst,
                             const uint8_t* firstVertex, uint32_t vertexCount, uint32_t stride, uint16_t* triangles,
                             uint32_t triangleCount)
{
    std::vector<float> distances(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        D3DXVECTOR3 position;
        std::memcpy(&position, firstVertex + size_t(v) * stride, sizeof(position));
        D3DXVec3TransformCoord(&position, &position, &matrix);
        const D3DXVECTOR3 offset = position - eye;
        distances[v] = D3DXVec3Length(&offset);
    }
    struct Triangle {
        uint16_t index[3];
    };
    std::vector<Triangle> list(triangleCount);
    std::memcpy(list.data(), triangles, list.size() * sizeof(Triangle));
    auto mean = [&](const Triangle& t) {
        float sum = 0;
        for (uint16_t index : t.index)
            sum += index < vertexCount ? distances[index] : 0.0f;
        return sum * 0.33333334f;
    };
    std::stable_sort(list.begin(), list.end(), [&](const Triangle& a, const Triangle& b) {
        return farFirst ? mean(a) > mean(b) : mean(a) < mean(b);
    });
    std::memcpy(triangles, list.data(), list.size() * sizeof(Triangle));
}

bool WriteMendFile(const Mesh& mesh, const std::string& path)
{
    FILE* file = std::fopen(NativePath(path).c_str(), "wb");
    if (!file)
        return false;
    const uint32_t vertices = uint32_t(mesh.m_VertexMap.size());
    const uint32_t indices = uint32_t(mesh.m_pIndexData->size());
    bool written = std::fwrite(&vertices, 4, 1, file) == 1 &&
                   std::fwrite(mesh.m_VertexMap.data(), 4, vertices, file) == vertices &&
                   std::fwrite(&indices, 4, 1, file) == 1 &&
                   std::fwrite(mesh.m_pIndexData->data(), 4, indices, file) == indices;
    written = std::fclose(file) == 0 && written;
    return written;
}

bool ReadMendFile(Mesh& mesh, const std::string& name)
{
    Storage::CMainStorage* storage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* file = storage->Open(name);
    if (!file)
        return false;
    TangentCacheData data;
    const bool read = ReadTangentCacheMend(file, mesh.m_dwVertexCount, &data);
    storage->Close(file);
    if (!read)
        return false;
    mesh.m_VertexMap = std::move(data.vertexMap);
    mesh.m_dwVertexCount = uint32_t(mesh.m_VertexMap.size());
    *mesh.m_pIndexData = std::move(data.indices);
    mesh.m_dwTriangleCount = uint32_t(mesh.m_pIndexData->size() / 3);
    return true;
}

uint32_t RemapIndex(const std::map<uint32_t, uint32_t>& map, uint32_t number)
{
    const auto it = map.find(number);
    return it == map.end() ? number : it->second;
}

void UpdateTangentsIfNeeded(Mesh& mesh)
{
    if (mesh.m_bHasTangents || mesh.m_bHasSmoothedTangents)
        return;
    Material* material = mesh.m_pMaterial;
    if (!material)
        return;
    if (material->m_bChanged)
        material->Update();
    if (material->NeedsTangents())
        mesh.UpdateTangentSpace();
}

bool VertexBufferLess(Mesh& a, Mesh& b)
{
    for (Mesh* mesh : {&a, &b}) {
        if (!mesh->m_pVertexBuffer)
            mesh->CreateDeviceBuffers();
        mesh->m_pVertexBuffer->Update();
    }
    return std::less<IDirect3DVertexBuffer9*>()(a.m_pVertexBuffer->GetBuffer(), b.m_pVertexBuffer->GetBuffer());
}

void DrawBoneBoxes(const Mesh& mesh)
{
    if (!mesh.m_BoneState.prepared)
        return;
    const D3DXVECTOR3 extent = mesh.m_vBoundsMax - mesh.m_vBoundsMin;
    const float margin = 0.05f * std::min({extent.x, extent.y, extent.z});
    CDebugInfo* debug = CDebugInfo::GetInstance();
    for (const Object* bone : mesh.m_BoneState.objects) {
        if (!bone)
            continue;
        D3DXVECTOR3 lo(-margin, -margin, -margin), hi(margin, margin, margin);
        for (const Object* child : bone->m_Children) {
            const D3DXVECTOR3 local(child->m_mLocal._41, child->m_mLocal._42, child->m_mLocal._43);
            D3DXVec3Minimize(&lo, &lo, &local);
            D3DXVec3Maximize(&hi, &hi, &local);
        }
        // The box's own middle, turned with the bone, so that it stays around
        // the bone and its children whatever side they lie on.
        const D3DXVECTOR3 size = hi - lo, middle = 0.5f * (lo + hi);
        D3DXVECTOR3 offset;
        D3DXVec3TransformNormal(&offset, &middle, &bone->m_mWorld);
        debug->DrawOrientedBox(*bone->GetPosition() + offset, size, bone->m_mWorld, D3DXCOLOR(1, 1, 1, 1));
    }
}
