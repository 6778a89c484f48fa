// FVF sizes and cache orderings.
#include "d3dx9mesh.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr unsigned kCacheSize = 16;

// The index list as 32-bit indices: wide lists as they are, 16-bit ones
// widened into storage; false when an index lies outside the vertices.
bool ReadIndices(LPCVOID data, UINT faces, UINT vertices, BOOL wide, std::vector<unsigned>& storage,
                 const unsigned*& indices)
{
    const size_t count = static_cast<size_t>(faces) * 3;
    indices = static_cast<const unsigned*>(data);
    if (!wide) {
        const WORD* narrow = static_cast<const WORD*>(data);
        storage.assign(narrow, narrow + count);
        indices = storage.data();
    }
    // Four running maxima side by side: one chain through every index waits
    // on each compare before the next.
    unsigned a = 0, b = 0, c = 0, d = 0;
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        a = std::max(a, indices[i]);
        b = std::max(b, indices[i + 1]);
        c = std::max(c, indices[i + 2]);
        d = std::max(d, indices[i + 3]);
    }
    for (; i < count; ++i)
        a = std::max(a, indices[i]);
    return count == 0 || std::max(std::max(a, b), std::max(c, d)) < vertices;
}

} // namespace

UINT D3DXGetFVFVertexSize(DWORD FVF)
{
    UINT size = 0;
    switch (FVF & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
        size = 12;
        break;
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW:
        size = 16;
        break;
    case D3DFVF_XYZB1:
        size = 16;
        break;
    case D3DFVF_XYZB2:
        size = 20;
        break;
    case D3DFVF_XYZB3:
        size = 24;
        break;
    case D3DFVF_XYZB4:
        size = 28;
        break;
    case D3DFVF_XYZB5:
        size = 32;
        break;
    default:
        break;
    }
    if (FVF & D3DFVF_NORMAL)
        size += 12;
    if (FVF & D3DFVF_PSIZE)
        size += 4;
    if (FVF & D3DFVF_DIFFUSE)
        size += 4;
    if (FVF & D3DFVF_SPECULAR)
        size += 4;
    const UINT textures = (FVF & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (UINT i = 0; i < textures && i < 8; ++i) {
        static const UINT floats[4] = {2, 3, 4, 1}; // by D3DFVF_TEXTUREFORMATn
        size += 4 * floats[(FVF >> (16 + 2 * i)) & 3];
    }
    return size;
}

HRESULT D3DXOptimizeFaces(LPCVOID pbIndices, UINT cFaces, UINT cVertices, BOOL b32BitIndices, DWORD* pFaceRemap)
{
    std::vector<unsigned> storage;
    const unsigned* indices = nullptr;
    if (!pbIndices || !pFaceRemap || !ReadIndices(pbIndices, cFaces, cVertices, b32BitIndices, storage, indices))
        return D3DERR_INVALIDCALL;
    const size_t count = static_cast<size_t>(cFaces) * 3;
    // Both lists are filled whole before they are read: not cleared first.
    const auto ordered = std::make_unique_for_overwrite<unsigned[]>(count);
    // Ordered for a first-in first-out cache of 16 vertices, the cache of the
    // cards these meshes were made for; several times quicker than the
    // least-recently-used ordering, which dominated scene loading.
    meshopt_optimizeVertexCacheFifo(ordered.get(), indices, count, cVertices, kCacheSize);
    // The optimiser keeps each triangle's corners; find which old face each
    // new one was. Old faces are listed by their first corner (in face order,
    // so equal faces are taken first to last), each with its other corners
    // beside it, and each taken once.
    struct Face {
        UINT face, second, third;
    };
    std::vector<UINT> start(static_cast<size_t>(cVertices) + 1, 0);
    for (UINT f = 0; f < cFaces; ++f)
        ++start[indices[3 * f] + 1];
    for (UINT v = 0; v < cVertices; ++v)
        start[v + 1] += start[v];
    const auto byCorner = std::make_unique_for_overwrite<Face[]>(cFaces);
    // Filled, end[v] is where vertex v's list ends; start[v] moves past
    // the faces taken at its front.
    std::vector<UINT> end(start.begin(), start.end() - 1);
    for (UINT f = 0; f < cFaces; ++f)
        byCorner[end[indices[3 * f]]++] = {f, indices[3 * f + 1], indices[3 * f + 2]};
    constexpr UINT kTaken = ~0u;
    for (UINT f = 0; f < cFaces; ++f) {
        const unsigned* corners = &ordered[3 * f];
        UINT& first = start[corners[0]];
        const UINT last = end[corners[0]];
        UINT k = first;
        while (k < last &&
               (byCorner[k].face == kTaken || byCorner[k].second != corners[1] || byCorner[k].third != corners[2]))
            ++k;
        if (k == last)
            return E_FAIL;
        pFaceRemap[f] = byCorner[k].face;
        byCorner[k].face = kTaken;
        while (first < last && byCorner[first].face == kTaken)
            ++first;
    }
    return S_OK;
}

HRESULT D3DXOptimizeVertices(LPCVOID pbIndices, UINT cFaces, UINT cVertices, BOOL b32BitIndices, DWORD* pVertexRemap)
{
    std::vector<unsigned> storage;
    const unsigned* indices = nullptr;
    if (!pbIndices || !pVertexRemap || !ReadIndices(pbIndices, cFaces, cVertices, b32BitIndices, storage, indices))
        return D3DERR_INVALIDCALL;
    std::vector<unsigned> remap(cVertices);
    const size_t used =
        meshopt_optimizeVertexFetchRemap(remap.data(), indices, static_cast<size_t>(cFaces) * 3, cVertices);
    // Vertices no face uses go after the used ones, so the remap stays a permutation.
    size_t next = used;
    for (UINT v = 0; v < cVertices; ++v)
        pVertexRemap[v] = remap[v] == ~0u ? static_cast<DWORD>(next++) : remap[v];
    return S_OK;
}
