#include "Scene/TangentSpaceGenerator.h"

#include <cmath>

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

struct TriangleFrame {
    D3DXVECTOR3 tangent;
    D3DXVECTOR3 binormal;
};

// Unnormalised: the length of both vectors is the triangle's area times the
// texture scale, so summing them weights by area.
TriangleFrame ComputeTriangleFrame(const TangentVertex& a, const TangentVertex& b, const TangentVertex& c)
{
    const D3DXVECTOR3 e1 = b.position - a.position;
    const D3DXVECTOR3 e2 = c.position - a.position;
    const float s1 = b.s - a.s, t1 = b.t - a.t;
    const float s2 = c.s - a.s, t2 = c.t - a.t;
    const float det = s1 * t2 - s2 * t1;
    TriangleFrame frame;
    if (std::fabs(det) <= kEpsilon) {
        frame.tangent = {0, 0, 0};
        frame.binormal = {0, 0, 0};
        return frame;
    }
    D3DXVECTOR3 cross;
    const float area = 0.5f * D3DXVec3Length(D3DXVec3Cross(&cross, &e1, &e2));
    frame.tangent = (e1 * t2 - e2 * t1) / det;
    frame.binormal = (e2 * s1 - e1 * s2) / det;
    D3DXVec3Normalize(&frame.tangent, &frame.tangent);
    D3DXVec3Normalize(&frame.binormal, &frame.binormal);
    frame.tangent *= area;
    frame.binormal *= area;
    return frame;
}

// Any unit vector perpendicular to n.
D3DXVECTOR3 Perpendicular(const D3DXVECTOR3& n)
{
    const D3DXVECTOR3 axis = std::fabs(n.x) < 0.9f ? D3DXVECTOR3(1, 0, 0) : D3DXVECTOR3(0, 1, 0);
    D3DXVECTOR3 p;
    D3DXVec3Cross(&p, &n, &axis);
    D3DXVec3Normalize(&p, &p);
    return p;
}

// v without its part along the unit vector n, normalised; fallback when
// nothing is left.
D3DXVECTOR3 Orthogonalise(const D3DXVECTOR3& v, const D3DXVECTOR3& n, const D3DXVECTOR3& fallback)
{
    D3DXVECTOR3 r = v - n * D3DXVec3Dot(&n, &v);
    if (D3DXVec3LengthSq(&r) <= kEpsilon)
        return fallback;
    D3DXVec3Normalize(&r, &r);
    return r;
}

} // namespace

bool GenerateTangentSpace(std::vector<TangentVertex>& vertices, std::vector<uint32_t>& indices,
                          std::vector<uint32_t>& vertexMap)
{
    if (indices.size() % 3 != 0)
        return false;
    for (uint32_t index : indices)
        if (index >= vertices.size())
            return false;

    std::vector<TangentVertex> output;
    output.reserve(vertices.size());
    std::vector<uint32_t> map;
    map.reserve(vertices.size());
    // The split copies made of each input vertex so far.
    std::vector<std::vector<uint32_t>> copies(vertices.size());
    std::vector<uint32_t> newIndices(indices.size());

    for (size_t tri = 0; tri < indices.size(); tri += 3) {
        const TriangleFrame frame =
            ComputeTriangleFrame(vertices[indices[tri]], vertices[indices[tri + 1]], vertices[indices[tri + 2]]);
        for (size_t corner = 0; corner < 3; ++corner) {
            const uint32_t source = indices[tri + corner];
            uint32_t target = UINT32_MAX;
            for (uint32_t copy : copies[source]) {
                const TangentVertex& v = output[copy];
                if (D3DXVec3Dot(&v.tangent, &frame.tangent) >= 0.0f &&
                    D3DXVec3Dot(&v.binormal, &frame.binormal) >= 0.0f) {
                    target = copy;
                    break;
                }
            }
            if (target == UINT32_MAX) {
                target = uint32_t(output.size());
                TangentVertex copy = vertices[source];
                copy.tangent = {0, 0, 0};
                copy.binormal = {0, 0, 0};
                output.push_back(copy);
                map.push_back(source);
                copies[source].push_back(target);
            }
            output[target].tangent += frame.tangent;
            output[target].binormal += frame.binormal;
            newIndices[tri + corner] = target;
        }
    }

    // Vertices no triangle uses are kept so the map covers every input.
    for (uint32_t i = 0; i < vertices.size(); ++i) {
        if (copies[i].empty()) {
            output.push_back(vertices[i]);
            output.back().tangent = {0, 0, 0};
            output.back().binormal = {0, 0, 0};
            map.push_back(i);
        }
    }

    for (TangentVertex& v : output) {
        D3DXVECTOR3 n = v.normal;
        if (D3DXVec3LengthSq(&n) <= kEpsilon)
            n = {0, 0, 1};
        D3DXVec3Normalize(&n, &n);
        v.tangent = Orthogonalise(v.tangent, n, Perpendicular(n));
        D3DXVECTOR3 side;
        D3DXVec3Cross(&side, &n, &v.tangent);
        // The binormal keeps its own handedness; only its part along the
        // normal and the tangent goes.
        D3DXVECTOR3 b = Orthogonalise(v.binormal, n, side);
        b = Orthogonalise(b, v.tangent, side);
        v.binormal = b;
        v.binormalW = 1.0f;
    }

    vertices = std::move(output);
    indices = std::move(newIndices);
    vertexMap = std::move(map);
    return true;
}
