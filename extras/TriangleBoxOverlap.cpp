#include "TriangleBoxOverlap.h"

#include <cmath>

namespace {

constexpr float kEpsilon = 1e-4f;

unsigned FaceCode(const D3DXVECTOR3& p)
{
    unsigned code = 0;
    if (p.x > 0.5f)
        code |= 0x01;
    if (p.x < -0.5f)
        code |= 0x02;
    if (p.y > 0.5f)
        code |= 0x04;
    if (p.y < -0.5f)
        code |= 0x08;
    if (p.z > 0.5f)
        code |= 0x10;
    if (p.z < -0.5f)
        code |= 0x20;
    return code;
}

unsigned EdgeBevelCode(const D3DXVECTOR3& p)
{
    unsigned code = 0;
    if (p.x + p.y > 1.0f)
        code |= 0x001;
    if (p.x - p.y > 1.0f)
        code |= 0x002;
    if (-p.x + p.y > 1.0f)
        code |= 0x004;
    if (-p.x - p.y > 1.0f)
        code |= 0x008;
    if (p.x + p.z > 1.0f)
        code |= 0x010;
    if (p.x - p.z > 1.0f)
        code |= 0x020;
    if (-p.x + p.z > 1.0f)
        code |= 0x040;
    if (-p.x - p.z > 1.0f)
        code |= 0x080;
    if (p.y + p.z > 1.0f)
        code |= 0x100;
    if (p.y - p.z > 1.0f)
        code |= 0x200;
    if (-p.y + p.z > 1.0f)
        code |= 0x400;
    if (-p.y - p.z > 1.0f)
        code |= 0x800;
    return code;
}

unsigned CornerBevelCode(const D3DXVECTOR3& p)
{
    unsigned code = 0;
    if (p.x + p.y + p.z > 1.5f)
        code |= 0x01;
    if (p.x + p.y - p.z > 1.5f)
        code |= 0x02;
    if (p.x - p.y + p.z > 1.5f)
        code |= 0x04;
    if (p.x - p.y - p.z > 1.5f)
        code |= 0x08;
    if (-p.x + p.y + p.z > 1.5f)
        code |= 0x10;
    if (-p.x + p.y - p.z > 1.5f)
        code |= 0x20;
    if (-p.x - p.y + p.z > 1.5f)
        code |= 0x40;
    if (-p.x - p.y - p.z > 1.5f)
        code |= 0x80;
    return code;
}

float Axis(const D3DXVECTOR3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// Whether the segment crosses a face of the cube that one of its ends lies
// beyond, at a point inside the other faces' bounds.
bool SegmentEntersCube(const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, unsigned faceCodes)
{
    static const unsigned masks[6] = {0x3E, 0x3D, 0x3B, 0x37, 0x2F, 0x1F};
    for (int face = 0; face < 6; ++face) {
        if (!(faceCodes & (1u << face)))
            continue;
        const int axis = face / 2;
        const float plane = face % 2 == 0 ? 0.5f : -0.5f;
        const float t = (plane - Axis(p1, axis)) / (Axis(p2, axis) - Axis(p1, axis));
        const D3DXVECTOR3 crossing = p1 + (p2 - p1) * t;
        if ((FaceCode(crossing) & masks[face]) == 0)
            return true;
    }
    return false;
}

bool PointInTriangle(const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c)
{
    for (int axis = 0; axis < 3; ++axis) {
        const float lowest = std::fmin(Axis(a, axis), std::fmin(Axis(b, axis), Axis(c, axis)));
        const float highest = std::fmax(Axis(a, axis), std::fmax(Axis(b, axis), Axis(c, axis)));
        if (Axis(p, axis) > highest || Axis(p, axis) < lowest)
            return false;
    }
    D3DXVECTOR3 sides[3], toPoint[3], crosses[3];
    sides[0] = b - a;
    sides[1] = c - b;
    sides[2] = a - c;
    toPoint[0] = p - a;
    toPoint[1] = p - b;
    toPoint[2] = p - c;
    for (int i = 0; i < 3; ++i)
        D3DXVec3Cross(&crosses[i], &sides[i], &toPoint[i]);
    for (int axis = 0; axis < 3; ++axis) {
        const float c0 = Axis(crosses[0], axis), c1 = Axis(crosses[1], axis), c2 = Axis(crosses[2], axis);
        if ((c0 > -kEpsilon && c1 > -kEpsilon && c2 > -kEpsilon) || (c0 < kEpsilon && c1 < kEpsilon && c2 < kEpsilon))
            return true;
    }
    return false;
}

D3DXVECTOR3 ToUnitFrame(const D3DXVECTOR3& p, const D3DXVECTOR3& centre, const D3DXVECTOR3& size)
{
    const D3DXVECTOR3 d = p - centre;
    return D3DXVECTOR3(d.x / size.x, d.y / size.y, d.z / size.z);
}

} // namespace

int TriangleCubeIntersection(const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, const D3DXVECTOR3& p3)
{
    unsigned v1 = FaceCode(p1), v2 = FaceCode(p2), v3 = FaceCode(p3);
    if (v1 == 0 || v2 == 0 || v3 == 0)
        return 0;
    if (v1 & v2 & v3)
        return 1;
    v1 |= EdgeBevelCode(p1) << 8;
    v2 |= EdgeBevelCode(p2) << 8;
    v3 |= EdgeBevelCode(p3) << 8;
    if (v1 & v2 & v3)
        return 1;
    v1 |= CornerBevelCode(p1) << 24;
    v2 |= CornerBevelCode(p2) << 24;
    v3 |= CornerBevelCode(p3) << 24;
    if (v1 & v2 & v3)
        return 1;

    if (!(v1 & v2) && SegmentEntersCube(p1, p2, (v1 | v2) & 0x3F))
        return 0;
    if (!(v1 & v3) && SegmentEntersCube(p1, p3, (v1 | v3) & 0x3F))
        return 0;
    if (!(v2 & v3) && SegmentEntersCube(p2, p3, (v2 | v3) & 0x3F))
        return 0;

    // The triangle's plane may still cut the cube between the vertices: test
    // where each of the cube's diagonals meets it.
    D3DXVECTOR3 normal;
    const D3DXVECTOR3 e1 = p1 - p2, e2 = p1 - p3;
    D3DXVec3Cross(&normal, &e1, &e2);
    const float d = D3DXVec3Dot(&normal, &p1);
    static const D3DXVECTOR3 diagonals[4] = {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}};
    for (const D3DXVECTOR3& diagonal : diagonals) {
        const float denominator = D3DXVec3Dot(&normal, &diagonal);
        if (std::fabs(denominator) <= kEpsilon)
            continue;
        const float s = d / denominator;
        if (std::fabs(s) <= 0.5f && PointInTriangle(diagonal * s, p1, p2, p3))
            return 0;
    }
    return 1;
}

bool TriangleBoxOverlap(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax, const D3DXVECTOR3& p1,
                        const D3DXVECTOR3& p2, const D3DXVECTOR3& p3)
{
    const D3DXVECTOR3 centre = (boxMin + boxMax) * 0.5f, size = boxMax - boxMin;
    return TriangleCubeIntersection(ToUnitFrame(p1, centre, size), ToUnitFrame(p2, centre, size),
                                    ToUnitFrame(p3, centre, size)) == 0;
}

bool TriangleBoxOverlapCorners(const D3DXVECTOR3& cornerA, const D3DXVECTOR3& cornerB, const D3DXVECTOR3& p1,
                               const D3DXVECTOR3& p2, const D3DXVECTOR3& p3)
{
    const D3DXVECTOR3 centre = (cornerA + cornerB) * 0.5f, size = cornerA - cornerB;
    return TriangleCubeIntersection(ToUnitFrame(p1, centre, size), ToUnitFrame(p2, centre, size),
                                    ToUnitFrame(p3, centre, size)) == 0;
}
