/*
 * Builds a drawable mesh from packed scene data, prepares its derived data and draws it with
 * Direct3D 9. Construction checks and copies the bytes, splits off blend data, may reorder for the
 * vertex cache and caches a box whose corners serve the culling tests. Device buffers and tangent
 * frames are made late, during drawing. A tangent split rewrites the vertices, indices, skin
 * records and counts together and drops the buffers, so within a pass tangents must be settled
 * before any vertex or index buffer is used. Plain and smoothed vertices are kept as parallel
 * arrays with the same count and stride.
 */
#include "Scene/Mesh.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/Material.h"
#include "Scene/Camera.h"
#include "Scene/OccluderManager.h"
#include "Scene/SoftwareMesh.h"
#include "Scene/Scene.pb.h"
#include "Scene/TangentCache.h"
#include "Scene/TangentSpaceGenerator.h"
#include "Utils/Log.h"

#include <d3dx9mesh.h>
#include <dxerr.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>

namespace {

constexpr DWORD kSkinBits = 0x100C; // blend weights in the position, last beta as index bytes
constexpr DWORD kDiffuse = 0x40;
// Compared with a squared length, so normals shorter than about 0.00035 count as missing.
constexpr float kEpsilon = 1.1920929e-7f;
// Two four-float texture-coordinate sets: the 32-byte tangent record.
constexpr DWORD kTangentFvf = 0xA0200;

// The map runs from new to old: entry i names the old item that lands in slot i. An old item may
// be named more than once, so the list can grow: {a, b} with map {0, 1, 1} becomes {a, b, b}. Each
// entry must be below the old item count, which is not checked.
template <class T>
void Remap(std::vector<T>& items, const std::vector<uint32_t>& map)
{
    std::vector<T> out(map.size());
    for (size_t i = 0; i < map.size(); ++i)
        out[i] = items[map[i]];
    items = std::move(out);
}

// The same new-to-old remap for raw vertices, where one item is stride bytes long.
void RemapVertices(std::vector<uint8_t>& data, uint32_t stride, const std::vector<uint32_t>& map)
{
    std::vector<uint8_t> out(map.size() * stride);
    for (size_t i = 0; i < map.size(); ++i)
        std::memcpy(&out[i * stride], &data[size_t(map[i]) * stride], stride);
    data = std::move(out);
}

} // namespace

// Offsets are summed from the format bits, taking the position as 12 bytes. For 0x152 (position,
// normal, diffuse, one texture set) the colour lies at 24 and the texture coordinates at 24 + 4 =
// 28. A format without texture sets leaves the colour and texture fields at their defaults.
FvfLayout GetFvfLayout(DWORD fvf)
{
    FvfLayout layout;
    layout.hasNormal = (fvf & 0x10) != 0;
    // Bits 8 to 11 of a vertex format hold the number of texture-coordinate sets.
    layout.texCoordSetCount = BYTE((fvf >> 8) & 0xF);
    if (layout.texCoordSetCount != 0) {
        layout.hasDiffuse = (fvf & kDiffuse) != 0;
        layout.diffuseOffset = layout.hasNormal ? 24 : 12;
        layout.texCoordOffset =
            BYTE(12 + (layout.hasNormal ? 12 : 0) + (layout.hasDiffuse ? 4 : 0) + ((fvf & 0x80) ? 4 : 0));
    }
    return layout;
}

Mesh::Mesh(const ScenePack::Mesh& mesh, const std::string& ownerName, uint32_t meshIndex, bool optimise,
           bool smoothNormals)
    : m_pVertexData(std::make_shared<std::vector<uint8_t>>())
    , m_pSmoothedVertexData(std::make_shared<std::vector<uint8_t>>())
    , m_pIndexData(std::make_shared<std::vector<uint32_t>>())
    , m_sMaterialName(mesh.materialname())
    , m_bSmoothNormals(smoothNormals)
    , m_sOwnerName(ownerName)
    , m_dwMeshIndex(meshIndex)
{
    D3DXMatrixIdentity(&m_mCachedWorld);
    // Build can fail after it has already stored vertices and counts, so everything is emptied
    // here; the zero triangle count then makes Render return before it touches a buffer.
    if (!Build(mesh)) {
        m_pVertexData->clear();
        m_pIndexData->clear();
        m_SkinData.clear();
        m_dwVertexCount = 0;
        m_dwTriangleCount = 0;
    } else if (optimise && m_SkinData.empty()) {
        // Optimise moves vertices but not the skin records, which are matched to vertices by
        // position in the list. Skinned meshes are therefore left in their stored order.
        Optimise();
    }
    // Bone names are only of use beside per-vertex blend data, so they are dropped when the
    // vertices carried none.
    if (!mesh.bone().empty() && !m_SkinData.empty())
        for (const auto& bone : mesh.bone())
            m_Bones.push_back({bone.name(), BYTE(bone.index())});

    // The corners are cached in object space once; each culling test then transforms eight points
    // instead of all vertices.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    ComputeBounds(identity, &m_vBoundsMin, &m_vBoundsMax);
    const D3DXVECTOR3& a = m_vBoundsMin;
    const D3DXVECTOR3& b = m_vBoundsMax;
    m_Corners = {D3DXVECTOR3(a.x, a.y, a.z), D3DXVECTOR3(b.x, b.y, b.z), D3DXVECTOR3(a.x, a.y, b.z),
                 D3DXVECTOR3(a.x, b.y, b.z), D3DXVECTOR3(b.x, a.y, b.z), D3DXVECTOR3(b.x, a.y, a.z),
                 D3DXVECTOR3(b.x, b.y, a.z), D3DXVECTOR3(a.x, b.y, a.z)};
}

// The constructor does not read this switch; it goes by its optimise argument alone.
bool Mesh::OptimizeMeshes = true;

// Returns false as soon as the data contradicts itself, possibly with members half filled; the
// constructor does the clearing.
bool Mesh::Build(const ScenePack::Mesh& mesh)
{
    m_dwFVF = DWORD(mesh.vertexformat());
    if (m_dwFVF & kDiffuse)
        LogPrintf(&MainLog, "Object %s[%u] have vertex color.\n", m_sOwnerName.c_str(), m_dwMeshIndex);
    m_dwStride = D3DXGetFVFVertexSize(m_dwFVF);
    // Still reported, though such a mesh now draws whole with 32-bit indices.
    if (mesh.numvertices() > 65535)
        LogPrintf(&MainLog, "ERROR: Object %s contain more than 65535 vertices\n", m_sOwnerName.c_str());

    const std::string& vertices = mesh.vertices();
    const std::string& indices = mesh.indices();
    // A negative count becomes zero, and the 64-bit type keeps the product with the stride below
    // from wrapping round to a matching size.
    const uint64_t count = mesh.numvertices() < 0 ? 0 : uint64_t(mesh.numvertices());
    // The vertex bytes must match the count exactly, while the index bytes may exceed theirs. A
    // stride of zero is refused here too, since later code divides by it.
    if (m_dwStride == 0 || count * m_dwStride != vertices.size() || indices.size() % 2 != 0 || mesh.numindices() < 0 ||
        uint64_t(mesh.numindices()) > indices.size() / 2) {
        LogPrintf(&MainLog, "ERROR: Object %s mesh %u: vertex or index data does not match its counts\n",
                  m_sOwnerName.c_str(), m_dwMeshIndex);
        return false;
    }
    m_dwVertexCount = uint32_t(count);
    const auto* vertexBytes = reinterpret_cast<const uint8_t*>(vertices.data());
    m_pVertexData->assign(vertexBytes, vertexBytes + vertices.size());
    // Needs the vertex count, stride and bytes set above, and may change the format and stride, so
    // nothing computed from the old stride may be used after it.
    SeparateBlendData();

    // Whole triangles only; the index bytes beyond them are not drawn.
    m_dwTriangleCount = uint32_t(mesh.numindices() / 3);
    // With 7 stored indices the count is 7 / 3 = 2 triangles, so 6 indices are read.
    m_pIndexData->resize(size_t(m_dwTriangleCount) * 3);
    for (size_t i = 0; i < m_pIndexData->size(); ++i) {
        uint16_t value;
        // Copied bytewise because the string's data need not be aligned for 16-bit reads.
        std::memcpy(&value, indices.data() + i * 2, 2);
        // Later code uses indices to address vertices without checking them again, so one bad
        // index rejects the whole mesh.
        if (value >= m_dwVertexCount) {
            LogPrintf(&MainLog, "ERROR: Object %s mesh %u: index %u beyond its %u vertices\n", m_sOwnerName.c_str(),
                      m_dwMeshIndex, unsigned(value), m_dwVertexCount);
            return false;
        }
        (*m_pIndexData)[i] = value;
    }
    return true;
}

void Mesh::SeparateBlendData()
{
    // A blended vertex has 12 bytes of position followed by 16 of weights and indices, so a stride
    // under 28 cannot hold them.
    if (!(m_dwFVF & kSkinBits) || m_dwStride < 28)
        return;
    // The blended position type gives way to the plain one (0x2). For example 0x111C becomes
    // 0x112, and the stride falls from 48 to 32 bytes: 12 of position plus the 20 that followed
    // the blend data.
    const DWORD fvf = (m_dwFVF & ~kSkinBits) | 0x2;
    const uint32_t stride = D3DXGetFVFVertexSize(fvf);
    std::vector<uint8_t> out(size_t(m_dwVertexCount) * stride);
    m_SkinData.resize(m_dwVertexCount);
    for (size_t v = 0; v < m_dwVertexCount; ++v) {
        const uint8_t* src = &(*m_pVertexData)[v * m_dwStride];
        std::memcpy(&out[v * stride], src, 12);
        std::memcpy(&out[v * stride + 12], src + 28, m_dwStride - 28);
        std::memcpy(m_SkinData[v].data(), src + 12, 16);
    }
    // Format and stride change only after the loop, which still reads the source with the old
    // stride.
    m_dwFVF = fvf;
    m_dwStride = stride;
    *m_pVertexData = std::move(out);
}

// Works in two stages, triangles first and then vertices, because the vertex order is derived from
// the new triangle order. A failure in either stage leaves a mesh that still draws correctly: the
// lists are replaced only after the call for that stage has succeeded.
void Mesh::Optimise()
{
    std::vector<uint32_t>& indices = *m_pIndexData;
    if (m_dwTriangleCount == 0)
        return;
    // Maps new to old: faceRemap[0] = 2 means that old triangle 2 is now drawn first. The corner
    // order inside a triangle is kept, and with it the winding.
    std::vector<DWORD> faceRemap(m_dwTriangleCount);
    HRESULT hr = D3DXOptimizeFaces(indices.data(), m_dwTriangleCount, m_dwVertexCount, TRUE, faceRemap.data());
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "FAILED to optimize mesh (parent object %s) index buffer: %s\n", m_sOwnerName.c_str(),
                  DXGetErrorString(hr));
        return;
    }
    std::vector<uint32_t> reordered(indices.size());
    for (size_t i = 0; i < m_dwTriangleCount; ++i)
        for (size_t c = 0; c < 3; ++c)
            reordered[i * 3 + c] = indices[size_t(faceRemap[i]) * 3 + c];
    indices = std::move(reordered);

    // Maps the other way, old to new: vertexRemap[0] = 2 moves old vertex 0 to slot 2.
    std::vector<DWORD> vertexRemap(m_dwVertexCount);
    hr = D3DXOptimizeVertices(indices.data(), m_dwTriangleCount, m_dwVertexCount, TRUE, vertexRemap.data());
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "FAILED to optimize mesh (parent object %s) vertex buffer: %s\n", m_sOwnerName.c_str(),
                  DXGetErrorString(hr));
        return;
    }
    std::vector<uint8_t> moved(m_pVertexData->size());
    for (size_t v = 0; v < m_dwVertexCount; ++v)
        std::memcpy(&moved[size_t(vertexRemap[v]) * m_dwStride], &(*m_pVertexData)[v * m_dwStride], m_dwStride);
    *m_pVertexData = std::move(moved);
    // The indices must follow the moved vertices through the same map, or triangles would join the
    // wrong points.
    for (uint32_t& index : indices)
        index = vertexRemap[index];
}

// Relies on the position being the first 12 bytes of a vertex in the plain data. The vertex number
// is not checked against the count.
D3DXVECTOR3 Mesh::GetPosition(uint32_t vertex) const
{
    D3DXVECTOR3 p;
    std::memcpy(&p, &(*m_pVertexData)[size_t(vertex) * m_dwStride], 12);
    return p;
}

void Mesh::ComputeBounds(const D3DXMATRIX& transform, D3DXVECTOR3* minimum, D3DXVECTOR3* maximum) const
{
    *minimum = D3DXVECTOR3(FLT_MAX, FLT_MAX, FLT_MAX);
    *maximum = D3DXVECTOR3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The identity moves a finite point only by adding zeros (-0 becomes +0),
    // so it is left out there; every mesh's own bounds take this way.
    const bool moves = std::memcmp(&transform, &identity, sizeof(D3DXMATRIX)) != 0;
    for (uint32_t v = 0; v < m_dwVertexCount; ++v) {
        const D3DXVECTOR3 p = GetPosition(v);
        D3DXVECTOR3 w;
        if (!moves && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
            w = D3DXVECTOR3(p.x + 0.0f, p.y + 0.0f, p.z + 0.0f);
        else
            D3DXVec3TransformCoord(&w, &p, &transform);
        // As D3DXVec3Minimize and D3DXVec3Maximize take them: a NaN changes nothing.
        *minimum = D3DXVECTOR3(std::min(minimum->x, w.x), std::min(minimum->y, w.y), std::min(minimum->z, w.z));
        *maximum = D3DXVECTOR3(std::max(maximum->x, w.x), std::max(maximum->y, w.y), std::max(maximum->z, w.z));
    }
    // Without vertices the loop never runs and the box would stay inverted; a point at the origin
    // replaces it.
    if (m_dwVertexCount == 0)
        *minimum = *maximum = D3DXVECTOR3(0, 0, 0);
}

void Mesh::ComputeBoundsMin(D3DXVECTOR3* minimum, const D3DXMATRIX& transform) const
{
    D3DXVECTOR3 maximum;
    ComputeBounds(transform, minimum, &maximum);
    // ComputeBounds gives zeros for an empty mesh, which would pull a minimum taken over several
    // meshes towards the origin. FLT_MAX leaves such a minimum unchanged.
    if (m_dwVertexCount == 0)
        *minimum = D3DXVECTOR3(FLT_MAX, FLT_MAX, FLT_MAX);
}

void Mesh::ComputeBoundsMax(D3DXVECTOR3* maximum, const D3DXMATRIX& transform) const
{
    D3DXVECTOR3 minimum;
    ComputeBounds(transform, &minimum, maximum);
    // As for the minimum, -FLT_MAX cannot raise a maximum taken over several meshes.
    if (m_dwVertexCount == 0)
        *maximum = D3DXVECTOR3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
}

// Starts from a copy of the plain vertices and overwrites only the 12 normal bytes at offset 12.
// Vertices duplicated for texture seams share a position and so receive one common normal. With a
// stride under 24 there is no room for a normal and the copy stays as it is.
void Mesh::MakeSmoothedVertexData()
{
    std::vector<uint8_t>& smoothed = *m_pSmoothedVertexData;
    smoothed = *m_pVertexData;
    if (m_dwStride < 24)
        return;
    // Vertices sharing a quantised position form a group: sorted by their
    // triple, each run of equal triples is one group.
    using Triple = std::array<int, 3>;
    std::vector<Triple> tripleOf(m_dwVertexCount);
    for (uint32_t v = 0; v < m_dwVertexCount; ++v) {
        const D3DXVECTOR3 p = GetPosition(v);
        // Truncation to 1/10000 of a unit decides what coincides: 1.00004 gives 10000 and 1.00012
        // gives 10001, so these two stay apart. The cast rounds towards zero, so -0.00005 and
        // 0.00005 share cell 0.
        tripleOf[v] = {int(p.x * 10000.0f), int(p.y * 10000.0f), int(p.z * 10000.0f)};
    }
    std::vector<uint32_t> order(m_dwVertexCount);
    for (uint32_t v = 0; v < m_dwVertexCount; ++v)
        order[v] = v;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return tripleOf[a] < tripleOf[b]; });
    std::vector<uint32_t> groupOf(m_dwVertexCount);
    // Holds the number of the last group rather than a count, hence the one added when the sums
    // are sized.
    uint32_t groups = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && tripleOf[order[i]] != tripleOf[order[i - 1]])
            ++groups;
        groupOf[order[i]] = groups;
    }
    // Each group sums its face normals in triangle order.
    std::vector<D3DXVECTOR3> sums(m_dwVertexCount ? groups + 1 : 0, D3DXVECTOR3(0, 0, 0));
    std::vector<bool> touched(sums.size(), false);
    const std::vector<uint32_t>& indices = *m_pIndexData;
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const D3DXVECTOR3 p0 = GetPosition(indices[t]), p1 = GetPosition(indices[t + 1]),
                          p2 = GetPosition(indices[t + 2]);
        // The order of the two edges in the cross product decides which side the normal points to;
        // swapping them would flip the smoothed normals.
        const D3DXVECTOR3 e2 = p2 - p0, e1 = p1 - p0;
        D3DXVECTOR3 n;
        D3DXVec3Cross(&n, &e2, &e1);
        // Normalised before it is added, so a large triangle weighs no more than a small one.
        D3DXVec3Normalize(&n, &n);
        for (size_t c = 0; c < 3; ++c) {
            sums[groupOf[indices[t + c]]] += n;
            touched[groupOf[indices[t + c]]] = true;
        }
    }
    for (D3DXVECTOR3& sum : sums)
        D3DXVec3Normalize(&sum, &sum);
    // A group no triangle reaches keeps its normals.
    for (uint32_t v = 0; v < m_dwVertexCount; ++v)
        if (touched[groupOf[v]])
            std::memcpy(&smoothed[size_t(v) * m_dwStride + 12], &sums[groupOf[v]], 12);
}

// The smoothed copy is built on first request, and a size different from the plain data marks it
// as absent or outdated. The result refers to the mesh's own storage, so a later remap changes
// what it shows.
const std::vector<uint8_t>& Mesh::SelectVertexData(bool smoothed)
{
    if (!smoothed || !m_bSmoothNormals)
        return *m_pVertexData;
    if (m_pSmoothedVertexData->size() != m_pVertexData->size())
        MakeSmoothedVertexData();
    return *m_pSmoothedVertexData;
}

bool Mesh::IsInFrustum(bool test, const D3DXMATRIX& world)
{
    if (!test)
        return m_bInFrustum;
    // The comparison is bytewise and covers both inputs, since a moved camera or a moved object
    // alone can change the result.
    if (std::memcmp(m_CachedPlanes, FrustumPlanes, sizeof(m_CachedPlanes)) == 0 &&
        std::memcmp(&m_mCachedWorld, &world, sizeof(D3DXMATRIX)) == 0)
        return m_bInFrustum;
    std::memcpy(m_CachedPlanes, FrustumPlanes, sizeof(m_CachedPlanes));
    m_mCachedWorld = world;
    std::array<D3DXVECTOR3, 8> corners;
    for (size_t i = 0; i < 8; ++i)
        D3DXVec3TransformCoord(&corners[i], &m_Corners[i], &world);
    // The box is rejected only when all eight corners fail the same plane. A box outside the
    // frustum but not wholly behind one plane still counts as visible, which costs a draw but
    // never drops a visible mesh. A corner exactly on a plane counts as outside.
    m_bInFrustum = true;
    for (const D3DXPLANE& plane : m_CachedPlanes) {
        bool anyInside = false;
        for (const D3DXVECTOR3& c : corners)
            anyInside = anyInside || D3DXPlaneDotCoord(&plane, &c) > 0.0f;
        if (!anyInside) {
            m_bInFrustum = false;
            break;
        }
    }
    return m_bInFrustum;
}

void Mesh::TestOcclusion(const D3DXMATRIX& world, bool occludable)
{
    // Cleared first, so that each early return leaves the mesh visible and no result of an earlier
    // frame lingers.
    m_bOccluded = false;
    if (!m_pOccluders || !occludable || m_pOccluders->GetActiveVolumes().empty())
        return;
    std::array<D3DXVECTOR3, 8> corners;
    for (size_t i = 0; i < 8; ++i)
        D3DXVec3TransformCoord(&corners[i], &m_Corners[i], &world);
    m_bOccluded = m_pOccluders->IsHidden(corners.data(), corners.size());
}

// Null means that the current variant has no frames yet or that making them failed;
// m_bTangentFailure tells the two apart.
const std::vector<TangentRecord>* Mesh::GetTangents() const
{
    if (m_bSmoothNormals)
        return m_bHasSmoothedTangents ? &m_SmoothedTangents : nullptr;
    return m_bHasTangents ? &m_Tangents : nullptr;
}

// Takes the split from the tangent cache if possible and otherwise generates it; both ways end in
// ApplyTangentSplit, which changes the mesh. Frames depend on the normals, so plain and smoothed
// variants are cached and stored separately.
void Mesh::UpdateTangentSpace()
{
    if (m_bTangentFailure)
        return;
    const bool smoothed = m_bSmoothNormals;
    TangentCacheData cached;
    if (GetUseTangentCache() && LoadTangentCache(m_sOwnerName, m_dwMeshIndex, smoothed, m_dwVertexCount, &cached)) {
        ApplyTangentSplit(smoothed, cached.vertexMap, std::move(cached.indices), std::move(cached.tangents));
        return;
    }

    const std::vector<uint8_t>& source = SelectVertexData(smoothed);
    // Texture coordinates follow position and normal; the diffuse colour
    // and a bump map on the second set move them on.
    const bool bumpOnSecondSet = m_pMaterial && m_pMaterial->m_Effect.m_Bump.GetTexCoordIndex() != 0;
    // With a diffuse colour and the bump map on the second set this is 24 + 4 + 8 = 36, so the
    // stride must be at least 44 for the coordinates to be read.
    const size_t texOffset = 24 + ((m_dwFVF & kDiffuse) ? 4 : 0) + (bumpOnSecondSet ? 8 : 0);

    std::vector<TangentVertex> records(m_dwVertexCount);
    for (uint32_t i = 0; i < m_dwVertexCount; ++i) {
        const uint8_t* v = &source[size_t(i) * m_dwStride];
        TangentVertex& r = records[i];
        std::memcpy(&r.position, v, 12);
        if (m_dwStride >= 24)
            std::memcpy(&r.normal, v + 12, 12);
        // A missing or near-zero normal cannot span a frame, so an arbitrary unit axis stands in.
        // Only the working record is changed, not the vertex.
        if (D3DXVec3LengthSq(&r.normal) <= kEpsilon)
            r.normal = D3DXVECTOR3(0, 0, 1);
        if (texOffset + 8 <= m_dwStride) {
            std::memcpy(&r.s, v + texOffset, 4);
            std::memcpy(&r.t, v + texOffset + 4, 4);
        }
    }
    // Generation works on copies, so a failure leaves the mesh's own vertices and indices as they
    // were.
    std::vector<uint32_t> indices = *m_pIndexData;
    std::vector<uint32_t> map;
    if (!GenerateTangentSpace(records, indices, map)) {
        m_bTangentFailure = true;
        return;
    }
    // The generator may have added vertices, so the frames are sized from the records and not from
    // the old vertex count.
    std::vector<TangentRecord> tangents(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const TangentVertex& r = records[i];
        tangents[i] = {
            {r.tangent.x, r.tangent.y, r.tangent.z}, 1.0f, {r.binormal.x, r.binormal.y, r.binormal.z}, r.binormalW};
    }
    ApplyTangentSplit(smoothed, map, std::move(indices), std::move(tangents));
}

// Every array with one entry per vertex must pass through the same map. With map {0, 1, 2, 1} new
// vertex 3 is a copy of old vertex 1, including its skin record, and the new indices may then
// refer to it.
void Mesh::ApplyTangentSplit(bool smoothed, const std::vector<uint32_t>& map, std::vector<uint32_t> indices,
                             std::vector<TangentRecord> tangents)
{
    RemapVertices(*m_pVertexData, m_dwStride, map);
    if (!m_pSmoothedVertexData->empty())
        RemapVertices(*m_pSmoothedVertexData, m_dwStride, map);
    if (!m_SkinData.empty())
        Remap(m_SkinData, map);
    // The other variant's frames were made for the old vertex list.
    for (auto* other : {&m_Tangents, &m_SmoothedTangents})
        if (!other->empty())
            Remap(*other, map);
    // Kept because mesh frames are still numbered by the old vertices, and because the tangent
    // cache stores the map.
    m_VertexMap = map;
    // The pooled copies hold the old vertex list; the next draw makes new ones.
    m_pVertexBuffer.reset();
    m_pIndexBuffer.reset();
    m_pTangentBuffer.reset();
    m_dwVertexCount = uint32_t(map.size());
    m_dwTriangleCount = uint32_t(indices.size() / 3);
    *m_pIndexData = std::move(indices);
    (smoothed ? m_SmoothedTangents : m_Tangents) = std::move(tangents);
    (smoothed ? m_bHasSmoothedTangents : m_bHasTangents) = true;
}

// Once a split exists, a variant whose frames were not made has no records to match the map, and
// nothing is written. The call is qualified with :: because the plain name would find this member
// instead of the free function.
void Mesh::SaveTangentCache(bool smoothed) const
{
    const std::vector<TangentRecord>& tangents = smoothed ? m_SmoothedTangents : m_Tangents;
    if (tangents.size() != m_VertexMap.size())
        return;
    ::SaveTangentCache(m_sOwnerName, m_dwMeshIndex, smoothed, {m_VertexMap, *m_pIndexData, tangents});
}

// An explicit usage wins even when it is 0; otherwise skinned meshes get dynamic buffers and the
// rest static ones.
DWORD Mesh::VertexUsage() const
{
    if (m_bUsageOverride)
        return m_dwUsageOverride;
    return m_SkinData.empty() ? 0 : D3DUSAGE_DYNAMIC;
}

Mesh* Mesh::Clone() const
{
    // The copy constructor shares all pointers, so both vertex arrays are then replaced by copies;
    // InterpolateFrames writes into both, and would otherwise change the source mesh too.
    Mesh* copy = new Mesh(*this);
    copy->m_pVertexData = std::make_shared<std::vector<uint8_t>>(*m_pVertexData);
    copy->m_pSmoothedVertexData = std::make_shared<std::vector<uint8_t>>(*m_pSmoothedVertexData);
    copy->m_pVertexBuffer.reset(); // made from the copied data on its first draw
    copy->m_bCloned = true;
    return copy;
}

// Only the pointer is stored here, so the material must stay alive while the mesh draws with it.
// Null is allowed and makes the mesh opaque.
void Mesh::SetMaterial(Material* material)
{
    m_pMaterial = material;
    m_bTransparent = material && material->IsTransparent();
}

void Mesh::SetUsage(DWORD usage)
{
    // Compared before the override is recorded, since VertexUsage returns the override from then
    // on. Asking for the usage already in force fixes it without rebuilding any buffer.
    const bool changed = VertexUsage() != usage;
    m_bUsageOverride = true;
    m_dwUsageOverride = usage;
    if (!changed)
        return;
    // The next draw makes them again, from the same data, with the new usage.
    m_pVertexBuffer.reset();
    m_pTangentBuffer.reset();
}

void Mesh::InterpolateFrames(const SoftwareMesh& a, const SoftwareMesh& b, float weight)
{
    // A tangent split may have copied vertices: each takes its source's blend.
    const bool split = m_VertexMap.size() == m_dwVertexCount && !m_VertexMap.empty();
    // Vertices whose source lies beyond the shorter frame are skipped and keep their last values.
    const size_t frameVertices = std::min(a.m_Vertices.size(), b.m_Vertices.size());
    // Position and normal are written together when the stride has room for both, otherwise the
    // position alone.
    const size_t bytes = m_dwStride >= 24 ? 24 : std::min<size_t>(m_dwStride, 12);
    std::vector<uint8_t>* targets[] = {m_pVertexData.get(), m_pSmoothedVertexData.get()};
    for (uint32_t i = 0; i < m_dwVertexCount; ++i) {
        const size_t source = split ? m_VertexMap[i] : i;
        if (source >= frameVertices)
            continue;
        const SoftwareMesh::Vertex &from = a.m_Vertices[source], &to = b.m_Vertices[source];
        // A linear blend: x going from 2 to 6 at weight 0.25 gives 2 * 0.75 + 6 * 0.25 = 3.
        // Blended normals are not brought back to unit length.
        const SoftwareMesh::Vertex blended = {from.position * (1.0f - weight) + to.position * weight,
                                              from.normal * (1.0f - weight) + to.normal * weight};
        // Both variants take the new pose, so they do not drift apart; a smoothed copy not yet
        // made is empty and fails the size test.
        for (std::vector<uint8_t>* target : targets)
            if (target->size() >= size_t(i + 1) * m_dwStride)
                std::memcpy(target->data() + size_t(i) * m_dwStride, &blended, bytes);
    }
    // Without a device buffer there is nothing to refresh: the first draw uploads the blended
    // data.
    if (!m_pVertexBuffer)
        return;
    const std::vector<uint8_t>& shown = SelectVertexData(m_bSmoothNormals);
    if (void* target = m_pVertexBuffer->Lock(true))
        std::memcpy(target, shown.data(), std::min<size_t>(shown.size(), m_pVertexBuffer->GetSize()));
}

std::string Mesh::BufferName() const
{
    // Sixteen characters hold the longest case exactly: "_mesh", ten digits of a 32-bit number and
    // the terminator. Index 7 gives "_mesh07".
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_mesh%02u", m_dwMeshIndex);
    return m_sOwnerName + suffix;
}

void Mesh::CreateDeviceBuffers()
{
    AllocateDeviceBuffers();
    FillDeviceBuffers();
}

// Makes only the buffers that are missing, so it can be called again after some of them were
// reset.
void Mesh::AllocateDeviceBuffers()
{
    const std::string name = BufferName();
    // Indices and vertices are uploaded from the mesh's own lists (16-bit
    // indices narrowed as they are written): the pools keep no second copy.
    if (!m_pIndexBuffer)
        m_pIndexBuffer = CIndexBufferManager::Instance()->CreateSharedIndexBuffer(m_pIndexData, GetIndexFormat(),
                                                                                  D3DUSAGE_WRITEONLY, name);
    CVertexBufferManager* vertexPool = CVertexBufferManager::Instance();
    const DWORD usage = VertexUsage() | D3DUSAGE_WRITEONLY;
    if (!m_pVertexBuffer) {
        const std::string vertexName = m_bCloned ? name + "_clone" : name;
        // Called for its side effect: it builds the smoothed vertices if needed before their
        // pointer is handed to the pool.
        SelectVertexData(m_bSmoothNormals);
        m_pVertexBuffer = vertexPool->CreateSharedBuffer(m_bSmoothNormals ? m_pSmoothedVertexData : m_pVertexData,
                                                         m_dwFVF, usage, D3DPOOL_DEFAULT, false, vertexName);
    }
    const std::vector<TangentRecord>* tangents = GetTangents();
    // Both streams are read with the same indices, so frames are uploaded only when there is
    // exactly one for each vertex.
    if (!m_pTangentBuffer && tangents && tangents->size() == m_dwVertexCount)
        m_pTangentBuffer = vertexPool->CreateBuffer(UINT(tangents->size() * sizeof(TangentRecord)), kTangentFvf, usage,
                                                    D3DPOOL_DEFAULT, false, name);
}

// Must follow AllocateDeviceBuffers, because the index and vertex buffers are used without a null
// check. Shared buffers read the mesh's own lists and need no writing, while the tangent buffer
// has its own storage and is filled each time.
void Mesh::FillDeviceBuffers()
{
    // A buffer that took its own copy (a lock since) is written again.
    if (!m_pIndexBuffer->IsShared())
        if (void* target = m_pIndexBuffer->Lock(true))
            WriteIndices(m_pIndexData->data(), m_pIndexData->size(), m_pIndexBuffer->GetElementSize(), target);
    if (!m_pVertexBuffer->IsShared()) {
        const std::vector<uint8_t>& vertices = SelectVertexData(m_bSmoothNormals);
        if (void* target = m_pVertexBuffer->Lock(true))
            std::memcpy(target, vertices.data(), vertices.size());
    }
    if (m_pTangentBuffer)
        if (void* target = m_pTangentBuffer->Lock(true))
            std::memcpy(target, GetTangents()->data(), m_pTangentBuffer->GetSize());
}

CManagedVertexBuffer* Mesh::GetTangentBuffer()
{
    if (m_pTangentBuffer)
        return m_pTangentBuffer.get();
    // Generating frames may split vertices and reset all the buffers, which is why their presence
    // is checked only afterwards. After a failure the tangent buffer stays null.
    if (!GetTangents())
        UpdateTangentSpace();
    // A split drops every buffer: all are made again together.
    if (!m_pVertexBuffer || !m_pIndexBuffer)
        CreateDeviceBuffers();
    return m_pTangentBuffer.get();
}

void Mesh::Render(IDirect3DDevice9* device)
{
    int passes = 1;
    bool needsTangents = false;
    if (m_pMaterial && m_bApplyMaterial) {
        // The update comes first because it may change the effect that the pass count is read
        // from.
        if (m_pMaterial->m_bChanged)
            m_pMaterial->Update();
        if (m_pMaterial->m_bPassCountOverride)
            passes = m_pMaterial->m_iPassCountOverride;
        else
            passes = m_pMaterial->m_Effect.IsReady() ? m_pMaterial->m_Effect.GetPassCount() : 0;
        needsTangents = m_pMaterial->NeedsTangents();
    }
    // Placed after the material update, so a mesh without triangles still brings its material up
    // to date.
    if (m_dwTriangleCount == 0)
        return;
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    for (int pass = 0; pass < passes; ++pass) {
        // Each pass is bracketed, so state set through the manager in one pass does not carry over
        // into the next.
        states->PushStates();
        RenderPass(device, pass, needsTangents);
        states->PopStates();
    }
}

// Tangents come first because making them can replace the vertices, counts and buffers used
// further down. The material follows, then the overrides that must win over it, and the buffers
// are bound last.
void Mesh::RenderPass(IDirect3DDevice9* device, int pass, bool needsTangents)
{
    // Stream 1 carries the tangent frames; a technique that needs them when
    // tangent processing failed gets nothing there rather than a stale stream.
    CManagedVertexBuffer* tangents = needsTangents ? GetTangentBuffer() : nullptr;
    if (tangents) {
        // The pool is brought up to date before its buffer and offset are read.
        tangents->Update();
        device->SetStreamSource(1, tangents->GetBuffer(), tangents->GetOffset(), sizeof(TangentRecord));
    } else {
        device->SetStreamSource(1, nullptr, 0, 0);
    }
    // The bone stream follows on the next free stream.
    if (m_bBoneInfo) {
        // Stream 1 is free when there are no tangents and was already cleared above, so only
        // stream 2 needs clearing when there is no bone data to bind.
        const UINT stream = tangents ? 2 : 1;
        if (m_BoneState.infoBuffer && m_pBoneScene)
            SetBoneMatrices(device, stream, *m_pBoneScene);
        else if (tangents)
            device->SetStreamSource(stream, nullptr, 0, 0);
    }
    const bool material = m_bApplyMaterial && m_pMaterial;
    const bool applied = !material || m_pMaterial->Apply(device, pass) == S_OK;
    // The vertex format and fixed-function vertex processing go in only where
    // the pass brought no vertex shader: set first and then replaced, they
    // would make the device set up every draw anew.
    if (m_bSetFVF && !(material && applied && m_pMaterial->m_Effect.AppliedVertexShader())) {
        device->SetFVF(m_dwFVF);
        device->SetVertexShader(nullptr);
    }
    // A pass the material cannot set up (a light pass without a light) is
    // not drawn with whatever constants the last one left.
    if (!applied)
        return;
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    // Set after the material was applied, so that it replaces the cull mode the pass chose.
    if (m_dwCullModeOverride != 0)
        states->SetRenderState(D3DRS_CULLMODE, m_dwCullModeOverride);
    if (m_bDumpRenderInfo)
        DumpRenderInfo(pass);

    if (!m_pVertexBuffer || !m_pIndexBuffer)
        CreateDeviceBuffers();
    m_pIndexBuffer->Update();
    m_pVertexBuffer->Update();
    if (!m_pIndexBuffer->GetBuffer() || !m_pVertexBuffer->GetBuffer())
        return; // the pool could not make its buffer (logged there)
    device->SetIndices(m_pIndexBuffer->GetBuffer());
    // The mesh's place in the pool goes to the draw's base vertex, so that the
    // meshes of one pool share one stream binding and the device keeps its
    // set-up between them. Tangent frames lie at their own place in another
    // pool: with them the offsets stay on the streams.
    const UINT offset = m_pVertexBuffer->GetOffset();
    // With a stride of 32, offset 9600 gives base vertex 300 and stream offset 0. Offset 100 is no
    // multiple of 32, so the base stays 0 and the stream itself starts at byte 100.
    const UINT base = !tangents && offset % m_dwStride == 0 ? offset / m_dwStride : 0;
    device->SetStreamSource(0, m_pVertexBuffer->GetBuffer(), offset - base * m_dwStride, m_dwStride);
    // The draw call counts in indices, not bytes: byte offset 600 with 2-byte indices is start
    // index 300.
    const UINT start = m_pIndexBuffer->GetOffset() / m_pIndexBuffer->GetElementSize();
    if (states->ApplyClipPlane()) {
        // The plane just moved from world to clip space: one triangle goes
        // first, then the plane is applied once more before the whole mesh.
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(base), 0, m_dwVertexCount, start, 1);
        states->ApplyClipPlane();
    }
    // The base vertex is added to each index by the device, so the vertex range is given relative
    // to the mesh, from 0 to its vertex count.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(base), 0, m_dwVertexCount, start, m_dwTriangleCount);
}
