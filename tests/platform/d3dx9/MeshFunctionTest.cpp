#include <d3dx9.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

namespace {

TEST(MeshFunctions, FvfVertexSizes)
{
    const std::pair<DWORD, UINT> cases[] = {
        {D3DFVF_XYZ, 12},
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 20},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2, 48},
        {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(0) | D3DFVF_TEXCOORDSIZE1(1), 12 + 12 + 4},
        {D3DFVF_XYZB2 | D3DFVF_NORMAL | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE4(0), 20 + 12 + 16},
        {D3DFVF_XYZ | D3DFVF_PSIZE, 16},
        {D3DFVF_XYZW | D3DFVF_TEX8, 16 + 64},
    };
    for (const auto& [fvf, size] : cases)
        EXPECT_EQ(D3DXGetFVFVertexSize(fvf), size) << std::hex << fvf;
}

// A 4x4 grid of quads in a scattered order.
std::vector<WORD> Grid()
{
    std::vector<WORD> indices;
    for (int q = 0; q < 16; ++q) {
        const int cell = (q * 7) % 16;
        const WORD v = static_cast<WORD>((cell / 4) * 5 + cell % 4);
        const WORD quad[6] = {v,
                              static_cast<WORD>(v + 1),
                              static_cast<WORD>(v + 5),
                              static_cast<WORD>(v + 1),
                              static_cast<WORD>(v + 6),
                              static_cast<WORD>(v + 5)};
        indices.insert(indices.end(), quad, quad + 6);
    }
    return indices;
}

TEST(MeshFunctions, FaceRemapKeepsEveryTriangle)
{
    const std::vector<WORD> indices = Grid();
    const UINT faces = static_cast<UINT>(indices.size() / 3);
    std::vector<DWORD> remap(faces);
    ASSERT_EQ(D3DXOptimizeFaces(indices.data(), faces, 25, FALSE, remap.data()), S_OK);
    std::vector<DWORD> sorted = remap;
    std::sort(sorted.begin(), sorted.end());
    std::vector<DWORD> identity(faces);
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(sorted, identity);
}

TEST(MeshFunctions, EqualFacesAreTakenFirstToLast)
{
    // The grid with its first and last triangles given twice more.
    std::vector<WORD> indices = Grid();
    const std::vector<WORD> first(indices.begin(), indices.begin() + 3), last(indices.end() - 3, indices.end());
    for (int copy = 0; copy < 2; ++copy) {
        indices.insert(indices.end(), first.begin(), first.end());
        indices.insert(indices.end(), last.begin(), last.end());
    }
    const UINT faces = static_cast<UINT>(indices.size() / 3);
    std::vector<DWORD> remap(faces);
    ASSERT_EQ(D3DXOptimizeFaces(indices.data(), faces, 25, FALSE, remap.data()), S_OK);
    std::vector<DWORD> seenFirst, seenLast;
    for (UINT f = 0; f < faces; ++f) {
        const WORD* old = &indices[remap[f] * 3];
        if (std::equal(old, old + 3, first.begin()))
            seenFirst.push_back(remap[f]);
        if (std::equal(old, old + 3, last.begin()))
            seenLast.push_back(remap[f]);
    }
    EXPECT_EQ(seenFirst, (std::vector<DWORD>{0, faces - 4, faces - 2}));
    EXPECT_EQ(seenLast, (std::vector<DWORD>{faces - 5, faces - 3, faces - 1}));
}

TEST(MeshFunctions, VertexRemapIsAPermutationWithUnusedVerticesLast)
{
    const std::vector<DWORD> indices = {4, 2, 0, 0, 2, 3}; // vertex 1 and 5 unused
    std::vector<DWORD> remap(6);
    ASSERT_EQ(D3DXOptimizeVertices(indices.data(), 2, 6, TRUE, remap.data()), S_OK);
    EXPECT_EQ(std::set<DWORD>(remap.begin(), remap.end()), (std::set<DWORD>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(remap[4], 0u); // first used vertex comes first
    EXPECT_GE(remap[1], 4u);
    EXPECT_GE(remap[5], 4u);
}

TEST(MeshFunctions, IndicesBeyondTheVerticesAreRefused)
{
    const WORD indices[] = {0, 1, 9};
    DWORD remap[3];
    EXPECT_EQ(D3DXOptimizeFaces(indices, 1, 3, FALSE, remap), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXOptimizeVertices(indices, 1, 3, FALSE, remap), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXOptimizeFaces(nullptr, 1, 3, FALSE, remap), D3DERR_INVALIDCALL);
}

} // namespace
