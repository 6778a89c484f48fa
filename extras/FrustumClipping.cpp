#include "FrustumClipping.h"

#include "Scene/Camera.h"
#include "Utils/Log.h"

#include <cmath>
#include <cstring>

void ExtractFrustumPlanes(const D3DXMATRIX& m, D3DXPLANE planes[6])
{
    // Column i of the matrix gives clip coordinate i of a point.
    const D3DXVECTOR4 c1(m._11, m._21, m._31, m._41), c2(m._12, m._22, m._32, m._42), c3(m._13, m._23, m._33, m._43),
        c4(m._14, m._24, m._34, m._44);
    const D3DXVECTOR4 rows[6] = {c4 + c1, c4 - c1, c4 - c2, c4 + c2, c3, c4 - c3};
    for (int i = 0; i < 6; ++i)
        planes[i] = D3DXPLANE(rows[i].x, rows[i].y, rows[i].z, rows[i].w);
}

float PlaneDotPoint(const D3DXPLANE& plane, const D3DXVECTOR3& p)
{
    return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

void Vec3Normalize(D3DXVECTOR3* vector)
{
    const float length = std::sqrt(D3DXVec3Dot(vector, vector));
    if (length == 0.0f)
        return;
    float r = 1.0f / length;
    r = 2.0f * r - length * r * r;
    *vector *= r;
}

namespace {

constexpr uint32_t kMaxPolygon = 3 + 6; // a triangle gains at most one corner per plane

class TriangleClipper {
public:
    TriangleClipper(uint32_t stride, const FvfLayout& layout, const D3DXPLANE* planes, const ClipTarget& target)
        : m_uStride(stride)
        , m_Layout(layout)
        , m_pPlanes(planes)
        , m_Target(target)
    {
    }

    D3DXVECTOR3 Position(uint32_t vertex) const
    {
        D3DXVECTOR3 p;
        std::memcpy(&p, m_Target.vertices + size_t(vertex) * m_uStride, sizeof(p));
        return p;
    }

    // Clips the triangle; false when a new vertex would not fit (count is
    // then to be rolled back by the caller).
    bool Clip(const uint16_t triangle[3], uint32_t* vertexCount, uint32_t polygon[kMaxPolygon], uint32_t* size)
    {
        uint32_t current[2 * kMaxPolygon], next[2 * kMaxPolygon];
        uint32_t count = 3;
        for (int i = 0; i < 3; ++i)
            current[i] = triangle[i];
        for (int p = 0; p < 6 && count > 0; ++p) {
            uint32_t produced = 0;
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t a = current[i], b = current[(i + 1) % count];
                const float va = PlaneDotPoint(m_pPlanes[p], Position(a));
                const float vb = PlaneDotPoint(m_pPlanes[p], Position(b));
                const bool aInside = va > 0.0f, bInside = vb > 0.0f;
                if (aInside)
                    next[produced++] = a;
                if (aInside != bInside) {
                    if (*vertexCount >= m_Target.vertexCapacity)
                        return false;
                    const float f = va == 0.0f ? 0.0f : 1.0f / (std::fabs(vb / va) + 1.0f);
                    Interpolate(a, b, f, *vertexCount);
                    next[produced++] = (*vertexCount)++;
                }
            }
            std::memcpy(current, next, produced * sizeof(uint32_t));
            count = produced;
        }
        *size = count;
        std::memcpy(polygon, current, count * sizeof(uint32_t));
        return true;
    }

private:
    void Lerp(const uint8_t* a, const uint8_t* b, uint8_t* out, int floats, float f) const
    {
        for (int i = 0; i < floats; ++i) {
            float x, y;
            std::memcpy(&x, a + 4 * i, 4);
            std::memcpy(&y, b + 4 * i, 4);
            const float value = x + (y - x) * f;
            std::memcpy(out + 4 * i, &value, 4);
        }
    }

    // The new vertex starts as a copy of a (colours and further sets stay a's),
    // then takes the interpolated position, normal and coordinate sets.
    void Interpolate(uint32_t a, uint32_t b, float f, uint32_t out)
    {
        uint8_t* base = m_Target.vertices;
        const uint8_t* va = base + size_t(a) * m_uStride;
        const uint8_t* vb = base + size_t(b) * m_uStride;
        uint8_t* vo = base + size_t(out) * m_uStride;
        std::memmove(vo, va, m_uStride);
        Lerp(va, vb, vo, 3, f);
        if (m_Layout.hasNormal)
            Lerp(va + m_Layout.normalOffset, vb + m_Layout.normalOffset, vo + m_Layout.normalOffset, 3, f);
        for (uint32_t set = 0; set < m_Layout.texCoordSetCount && set < 3; ++set) {
            const uint32_t offset = m_Layout.texCoordOffset + 8 * set;
            if (offset + 8 <= m_uStride)
                Lerp(va + offset, vb + offset, vo + offset, 2, f);
        }
    }

    uint32_t m_uStride;
    FvfLayout m_Layout;
    const D3DXPLANE* m_pPlanes;
    ClipTarget m_Target;
};

} // namespace

ClipCounts ClipTriangles(const uint8_t* vertices, uint32_t vertexCount, uint32_t stride, const FvfLayout& layout,
                         const uint16_t* indices, uint32_t indexCount, const D3DXPLANE planes[6],
                         const ClipTarget& target)
{
    ClipCounts counts;
    if (!vertices || vertexCount == 0 || vertexCount > target.vertexCapacity || stride < 12)
        return counts;
    std::memcpy(target.vertices, vertices, size_t(vertexCount) * stride);
    counts.vertices = vertexCount;

    TriangleClipper clipper(stride, layout, planes, target);
    for (uint32_t i = 0; i + 2 < indexCount; i += 3) {
        const uint16_t* triangle = indices + i;
        if (triangle[0] >= vertexCount || triangle[1] >= vertexCount || triangle[2] >= vertexCount) {
            ++counts.droppedTriangles;
            continue;
        }
        bool inside = true;
        for (int v = 0; v < 3 && inside; ++v)
            for (int p = 0; p < 6 && inside; ++p)
                inside = PlaneDotPoint(planes[p], clipper.Position(triangle[v])) >= 0.0f;
        if (inside) {
            if (counts.indices + 3 > target.indexCapacity) {
                ++counts.droppedTriangles;
                continue;
            }
            for (int v = 0; v < 3; ++v)
                target.indices[counts.indices++] = triangle[v];
            continue;
        }
        uint32_t polygon[kMaxPolygon];
        uint32_t size = 0;
        const uint32_t before = counts.vertices;
        if (!clipper.Clip(triangle, &counts.vertices, polygon, &size) ||
            (size >= 3 && counts.indices + 3 * (size - 2) > target.indexCapacity)) {
            counts.vertices = before;
            ++counts.droppedTriangles;
            continue;
        }
        for (uint32_t k = 1; size >= 3 && k + 1 < size; ++k) {
            target.indices[counts.indices++] = uint16_t(polygon[0]);
            target.indices[counts.indices++] = uint16_t(polygon[k]);
            target.indices[counts.indices++] = uint16_t(polygon[k + 1]);
        }
    }
    return counts;
}

bool FrustumClipping::Init(std::shared_ptr<CManagedVertexBuffer> vertices, std::shared_ptr<CManagedIndexBuffer> indices)
{
    if (!vertices || !indices || indices->GetElementSize() != 2) {
        LogPrintf(&MainLog, "Error: FrustumClipping needs a vertex buffer and a 16-bit index buffer\n");
        return false;
    }
    m_uVertexSize = vertices->GetElementSize();
    m_Layout = GetFvfLayout(vertices->GetFormat());
    m_uSourceVertexCount = vertices->GetElementCount();
    m_uSourceIndexCount = indices->GetElementCount();
    // New vertices must stay reachable by 16-bit indices.
    m_uVertexCapacity = std::min<uint32_t>(uint32_t(m_uSourceVertexCount * 1.5), 65536);
    m_uIndexCapacity = uint32_t(m_uSourceIndexCount * 1.5);
    m_pSourceVertices = std::move(vertices);
    const auto* source = static_cast<const uint16_t*>(indices->Lock(false));
    m_SourceIndices.assign(source, source + (source ? m_uSourceIndexCount : 0));
    m_pIndexBuffer =
        CIndexBufferManager::Instance()->CreateBuffer(std::max<uint32_t>(m_uIndexCapacity, 1) * 2, D3DFMT_INDEX16,
                                                      D3DUSAGE_DYNAMIC, D3DPOOL_SYSTEMMEM, false, "FrustumClipping");
    m_pVertexBuffer = CVertexBufferManager::Instance()->CreateBuffer(
        std::max<uint32_t>(m_uVertexCapacity, 1) * m_uVertexSize, m_pSourceVertices->GetFormat(), D3DUSAGE_DYNAMIC,
        D3DPOOL_SYSTEMMEM, false, "FrustumClipping");
    m_uVertexCount = m_uIndexCount = 0;
    return true;
}

void FrustumClipping::Clip(const D3DXMATRIX& world)
{
    m_uVertexCount = m_uSourceVertexCount;
    m_uIndexCount = 0;
    if (!m_pSourceVertices || !m_pCamera || m_uSourceVertexCount == 0)
        return;
    const auto* source = static_cast<const uint8_t*>(m_pSourceVertices->Lock(false));
    auto* vertices = static_cast<uint8_t*>(m_pVertexBuffer->Lock(true));
    auto* indices = static_cast<uint16_t*>(m_pIndexBuffer->Lock(true));
    if (!source || !vertices || !indices)
        return;
    D3DXPLANE planes[6];
    ExtractFrustumPlanes(world * m_pCamera->m_mView * m_pCamera->m_mProjection, planes);
    const ClipCounts counts = ClipTriangles(source, m_uSourceVertexCount, m_uVertexSize, m_Layout,
                                            m_SourceIndices.data(), uint32_t(m_SourceIndices.size()), planes,
                                            {vertices, m_uVertexCapacity, indices, m_uIndexCapacity});
    m_uVertexCount = counts.vertices;
    m_uIndexCount = counts.indices;
    if (counts.droppedTriangles > 0 && !m_bOverflowLogged) {
        LogPrintf(&MainLog, "Warning: FrustumClipping left out %u triangles that did not fit its buffers\n",
                  counts.droppedTriangles);
        m_bOverflowLogged = true;
    }
}
