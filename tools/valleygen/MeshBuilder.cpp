/*
 * Turns simple shapes into the vertex and index lists of one mesh. Box, GableRoof and DoubleQuad
 * go through Quad, which works out a flat normal and hands its corners to Add and Triangle;
 * Cylinder calls those two directly because its sides are shaded round. The indices from Add point
 * into one shared vertex vector, so shapes can follow one another in a builder, and Append rebases
 * them when two builders are joined. The matrix helpers follow Direct3D's row vectors, so the
 * leftmost factor acts first.
 */
#include "MeshBuilder.h"

#include "Noise.h"

#include <d3d9types.h>

#include <cmath>

namespace Valley {

// Must describe Vertex member by member: 12 bytes of position, 12 of normal and two coordinate
// pairs of 8 bytes, the default size of a set.
uint32_t VertexFormat() { return D3DFVF_XYZ | D3DFVF_NORMAL | (2 << D3DFVF_TEXCOUNT_SHIFT); }

uint16_t CMeshBuilder::Add(const D3DXVECTOR3& position, const D3DXVECTOR3& normal, float u, float v)
{
    // The light coordinate starts at (0.5, 0) and stays there in a mesh that is not baked.
    m_Vertices.push_back({position, normal, u, v, 0.5f, 0.0f});
    // The index is cut to 16 bits, so one mesh can hold at most 65536 vertices.
    return uint16_t(m_Vertices.size() - 1);
}

void CMeshBuilder::Triangle(uint16_t a, uint16_t b, uint16_t c) { m_Indices.insert(m_Indices.end(), {a, b, c}); }

void CMeshBuilder::Quad(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, const D3DXVECTOR3& d,
                        float uScale, float vScale)
{
    D3DXVECTOR3 normal, ab = b - a, ad = d - a;
    // Clockwise seen from the front in a left-handed frame: the normal is ab x ad.
    D3DXVec3Cross(&normal, &ab, &ad);
    // With a at the origin, b at (1,0,0) and d at (0,0,1), ab x ad is (0,-1,0), so the quad faces
    // -y. The corner c has no say in the normal.
    D3DXVec3Normalize(&normal, &normal);
    // The edge a-b gets the larger v, so the texture stands upright when a-b is the lower edge.
    // The four vertices are not shared with neighbours, which keeps edges hard.
    const uint16_t i0 = Add(a, normal, 0, vScale), i1 = Add(b, normal, uScale, vScale);
    const uint16_t i2 = Add(c, normal, uScale, 0), i3 = Add(d, normal, 0, 0);
    Triangle(i0, i1, i2);
    Triangle(i0, i2, i3);
}

void CMeshBuilder::DoubleQuad(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, const D3DXVECTOR3& d,
                              float uScale, float vScale)
{
    Quad(a, b, c, d, uScale, vScale);
    Quad(b, a, d, c, uScale, vScale);
    // The back face's texture runs the same way as the front's.
    const size_t n = m_Vertices.size();
    // The last four vertices are b, a, d, c. Swapping u within each pair gives a and d 0 and b and
    // c uScale again, as on the front.
    std::swap(m_Vertices[n - 4].u, m_Vertices[n - 3].u);
    std::swap(m_Vertices[n - 2].u, m_Vertices[n - 1].u);
}

void CMeshBuilder::Box(const D3DXVECTOR3& base, const D3DXVECTOR3& size, float tile, bool bottom)
{
    const float x0 = base.x - size.x / 2, x1 = base.x + size.x / 2;
    const float y0 = base.y - size.y / 2, y1 = base.y + size.y / 2;
    const float z0 = base.z, z1 = base.z + size.z;
    // A side of 3 m with a tile of 2 m repeats the texture 1.5 times.
    const float su = size.x / tile, sv = size.y / tile, sz = size.z / tile;
    // Sides seen from outside: lower-left, lower-right, upper-right, upper-left.
    Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, su, sz);
    Quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, sv, sz);
    Quad({x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, su, sz);
    Quad({x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, sv, sz);
    Quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, su, sv);
    // The corners run the other way round from the top's, which turns the normal to -z.
    if (bottom)
        Quad({x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}, su, sv);
}

void CMeshBuilder::Cylinder(const D3DXVECTOR3& base, float r0, float r1, float height, int segments, float tile,
                            bool caps)
{
    // Tilts the side normals by the taper: radii 3.4 and 3.0 over a height of 4 give 0.1. The
    // height must not be zero.
    const float slope = (r0 - r1) / height;
    const uint16_t first = uint16_t(m_Vertices.size());
    const float around = 2 * kPi * (r0 + r1) / 2 / tile;
    // One column more than there are segments: the last repeats the first position with the full
    // u, so the texture does not run backwards across the closing segment.
    for (int i = 0; i <= segments; ++i) {
        const float a = 2 * kPi * float(i) / float(segments);
        const float c = std::cos(a), s = std::sin(a);
        D3DXVECTOR3 normal(c, s, slope);
        D3DXVec3Normalize(&normal, &normal);
        const float u = around * float(i) / float(segments);
        Add(base + D3DXVECTOR3(c * r0, s * r0, 0), normal, u, height / tile);
        Add(base + D3DXVECTOR3(c * r1, s * r1, height), normal, u, 0);
    }
    for (int i = 0; i < segments; ++i) {
        // Vertices alternate bottom and top, so a and b are one column and c and d the next.
        const uint16_t a = uint16_t(first + 2 * i), b = uint16_t(a + 1), c = uint16_t(a + 2), d = uint16_t(a + 3);
        // The angle grows counter-clockwise around +z; seen from outside that runs right to left.
        Triangle(a, d, b);
        Triangle(a, c, d);
    }
    // The caps flag concerns the top alone; no bottom is built. A cone ending in a point has no
    // top to close.
    if (!caps || r1 <= 0)
        return;
    // The cap needs vertices of its own, as the side's normals point outwards. Its texture is a
    // circle inscribed in the unit square, whatever the tile size.
    const uint16_t centre = Add(base + D3DXVECTOR3(0, 0, height), {0, 0, 1}, 0.5f, 0.5f);
    for (int i = 0; i < segments; ++i) {
        const float a0 = 2 * kPi * float(i) / float(segments), a1 = 2 * kPi * float(i + 1) / float(segments);
        const uint16_t p = Add(base + D3DXVECTOR3(std::cos(a0) * r1, std::sin(a0) * r1, height), {0, 0, 1},
                               0.5f + 0.5f * std::cos(a0), 0.5f + 0.5f * std::sin(a0));
        const uint16_t q = Add(base + D3DXVECTOR3(std::cos(a1) * r1, std::sin(a1) * r1, height), {0, 0, 1},
                               0.5f + 0.5f * std::cos(a1), 0.5f + 0.5f * std::sin(a1));
        Triangle(centre, p, q);
    }
}

void CMeshBuilder::GableRoof(float w, float d, float z, float rise, float overhang, float tile)
{
    const float x0 = -w / 2 - overhang, x1 = w / 2 + overhang;
    const float y0 = -d / 2 - overhang, y1 = d / 2 + overhang;
    const float slope = std::sqrt((d / 2 + overhang) * (d / 2 + overhang) + rise * rise) / tile;
    // Carries the slope on past the wall so that the roof still passes through height z there:
    // with d 6, rise 3 and overhang 0.5 the eave lies 0.5 below z.
    const float zEave = z - rise * overhang / (d / 2);
    Quad({x0, y0, zEave}, {x1, y0, zEave}, {x1, 0, z + rise}, {x0, 0, z + rise}, (x1 - x0) / tile, slope);
    Quad({x1, y1, zEave}, {x0, y1, zEave}, {x0, 0, z + rise}, {x1, 0, z + rise}, (x1 - x0) / tile, slope);
    // Undersides, seen from below the eaves.
    Quad({x1, 0, z + rise - 0.05f}, {x1, y0, zEave - 0.05f}, {x0, y0, zEave - 0.05f}, {x0, 0, z + rise - 0.05f}, slope,
         (x1 - x0) / tile);
    // The first edge runs from ridge to eave, so u takes the slope length here and v the length
    // along the ridge.
    Quad({x0, 0, z + rise - 0.05f}, {x0, y1, zEave - 0.05f}, {x1, y1, zEave - 0.05f}, {x1, 0, z + rise - 0.05f}, slope,
         (x1 - x0) / tile);
}

void CMeshBuilder::Append(const CMeshBuilder& other)
{
    // Taken before the insertion, since the appended indices count from the old end. The other
    // builder must not be this one, as both vectors grow while it is read.
    const uint16_t base = uint16_t(m_Vertices.size());
    m_Vertices.insert(m_Vertices.end(), other.m_Vertices.begin(), other.m_Vertices.end());
    for (uint16_t index : other.m_Indices)
        m_Indices.push_back(uint16_t(base + index));
}

void CMeshBuilder::Transform(const D3DXMATRIX& matrix)
{
    for (Vertex& v : m_Vertices) {
        D3DXVec3TransformCoord(&v.position, &v.position, &matrix);
        // Normals ignore the translation, and normalizing undoes a uniform scale. Indices are left
        // alone, so a mirroring matrix would turn the faces inside out.
        D3DXVec3TransformNormal(&v.normal, &v.normal, &matrix);
        D3DXVec3Normalize(&v.normal, &v.normal);
    }
}

D3DXMATRIX Translation(float x, float y, float z)
{
    D3DXMATRIX m;
    return *D3DXMatrixTranslation(&m, x, y, z);
}

D3DXMATRIX RotationZ(float angle)
{
    D3DXMATRIX m;
    return *D3DXMatrixRotationZ(&m, angle);
}

// Turns about the local origin first and moves afterwards: Place(5, 0, 0, kPi / 2) takes (1,0,0)
// to (5,1,0).
D3DXMATRIX Place(float x, float y, float z, float angleZ) { return RotationZ(angleZ) * Translation(x, y, z); }

} // namespace Valley
