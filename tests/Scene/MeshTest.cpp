// Building meshes from pack data: vertex formats and skin records, triangle
// counts, refused data, 32-bit indices for large meshes, vertex-cache
// reordering, smoothed normals and the frustum test.
#include "MeshTestSupport.h"

#include "Scene/Camera.h"
#include "Scene/Mesh.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <limits>
#include <array>
#include <cstring>

namespace {

std::vector<D3DXVECTOR3> TrianglePositions(const Mesh& mesh, size_t triangle)
{
    std::vector<D3DXVECTOR3> corners;
    for (size_t c = 0; c < 3; ++c)
        corners.push_back(mesh.GetPosition((*mesh.m_pIndexData)[triangle * 3 + c]));
    return corners;
}

TEST(Mesh, VertexFormatsAndSkinSplit)
{
    // 0x111C: position with four blend values (the last four index bytes),
    // normal, one texture-coordinate set: 48 bytes.
    std::vector<uint8_t> skinned(48 * 2);
    for (size_t i = 0; i < skinned.size(); ++i)
        skinned[i] = uint8_t(i);
    ScenePack::Mesh pack;
    pack.set_vertexformat(0x111C);
    pack.set_numvertices(2);
    pack.set_vertices(std::string(skinned.begin(), skinned.end()));
    pack.set_numindices(0);
    pack.add_bone()->set_name("Spine");
    pack.mutable_bone(0)->set_index(3);
    Mesh mesh(pack, "Bat", 0, false, false);
    EXPECT_EQ(mesh.m_dwFVF, 0x112u);
    EXPECT_EQ(mesh.m_dwStride, 32u);
    ASSERT_EQ(mesh.m_SkinData.size(), 2u);
    for (size_t v = 0; v < 2; ++v) {
        EXPECT_EQ(std::memcmp(mesh.m_SkinData[v].data(), &skinned[v * 48 + 12], 16), 0);
        EXPECT_EQ(std::memcmp(&(*mesh.m_pVertexData)[v * 32], &skinned[v * 48], 12), 0);
        EXPECT_EQ(std::memcmp(&(*mesh.m_pVertexData)[v * 32 + 12], &skinned[v * 48 + 28], 20), 0);
    }
    ASSERT_EQ(mesh.m_Bones.size(), 1u);
    EXPECT_EQ(mesh.m_Bones[0].name, "Spine");
    EXPECT_EQ(mesh.m_Bones[0].index, 3);

    Mesh plain(MakePackMesh({{0, 0, 0, 0, 0, 1, 0, 0}}, {}, kPlainFvf), "Ground", 0, false, false);
    EXPECT_EQ(plain.m_dwStride, 32u);
    EXPECT_TRUE(plain.m_SkinData.empty());
    EXPECT_EQ(GetFvfLayout(0x212).texCoordSetCount, 2);
    EXPECT_EQ(GetFvfLayout(0x252).texCoordOffset, 28);
}

TEST(Mesh, TriangleCountIsWholeTriangles)
{
    ScenePack::Mesh pack = MakeQuadMesh();
    pack.set_numindices(5);
    Mesh mesh(pack, "Ground", 0, false, false);
    EXPECT_EQ(mesh.m_dwTriangleCount, 1u);
    EXPECT_EQ(mesh.m_pIndexData->size(), 3u);
}

TEST(Mesh, DataThatDisagreesWithItsCountsLeavesTheMeshEmpty)
{
    struct Case {
        const char* name;
        void (*spoil)(ScenePack::Mesh&);
    } cases[] = {
        {"short vertex bytes", [](ScenePack::Mesh& m) { m.mutable_vertices()->pop_back(); }},
        {"vertex count too high", [](ScenePack::Mesh& m) { m.set_numvertices(5); }},
        {"negative vertex count", [](ScenePack::Mesh& m) { m.set_numvertices(-1); }},
        {"odd index bytes", [](ScenePack::Mesh& m) { m.mutable_indices()->push_back('x'); }},
        {"index count past the bytes", [](ScenePack::Mesh& m) { m.set_numindices(9); }},
        {"index past the vertices", [](ScenePack::Mesh& m) { (*m.mutable_indices())[2] = 4; }},
        {"unknown format", [](ScenePack::Mesh& m) { m.set_vertexformat(0x4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScenePack::Mesh pack = MakeQuadMesh();
        c.spoil(pack);
        Mesh mesh(pack, "Broken", 0, true, false);
        EXPECT_EQ(mesh.m_dwVertexCount, 0u);
        EXPECT_EQ(mesh.m_dwTriangleCount, 0u);
        EXPECT_TRUE(mesh.m_pVertexData->empty());
        EXPECT_TRUE(mesh.m_pIndexData->empty());
    }
}

TEST(Mesh, LargeMeshesKeepEveryVertexThroughReordering)
{
    // 70000 vertices, triangles over the whole 16-bit range and a last one
    // into the far end after reordering puts those vertices first.
    std::vector<PlainVertex> vertices(70000);
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i] = {float(i), float(i % 7), float(i % 3), 0, 0, 1, 0, 0};
    std::vector<uint16_t> indices;
    for (uint16_t i = 0; i < 65533; i += 3)
        indices.insert(indices.end(), {uint16_t(65535 - i), uint16_t(65534 - i), uint16_t(65533 - i)});
    Mesh mesh(MakePackMesh(vertices, indices), "Terrain", 0, true, false);
    ASSERT_EQ(mesh.m_dwVertexCount, 70000u);
    EXPECT_EQ(mesh.GetIndexFormat(), D3DFMT_INDEX32);
    ASSERT_EQ(mesh.m_dwTriangleCount, indices.size() / 3);

    // Same triangles (as positions), any order, every index in range.
    std::vector<std::array<float, 3>> expected, actual;
    for (size_t t = 0; t < mesh.m_dwTriangleCount; ++t) {
        expected.push_back(
            {vertices[indices[t * 3]].x, vertices[indices[t * 3 + 1]].x, vertices[indices[t * 3 + 2]].x});
        for (size_t c = 0; c < 3; ++c)
            ASSERT_LT((*mesh.m_pIndexData)[t * 3 + c], 70000u);
        const auto corners = TrianglePositions(mesh, t);
        actual.push_back({corners[0].x, corners[1].x, corners[2].x});
    }
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(mesh.m_vBoundsMax.x, 69999.0f);
}

// A mesh's own bounds skip the identity transform: they must be what the
// transform gives, bit for bit, signed zeros and non-finite points included.
TEST(Mesh, BoundsUnderTheIdentityAreWhatTheTransformGives)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<PlainVertex>> cases = {
        {{-0.0f, -0.0f, -0.0f, 0, 0, 1, 0, 0}},
        {{-0.0f, 2, -3, 0, 0, 1, 0, 0}, {1, -0.0f, 5, 0, 0, 1, 0, 0}},
        {{1, 2, 3, 0, 0, 1, 0, 0}, {inf, 0, 0, 0, 0, 1, 0, 0}, {-4, 1e30f, -1e-40f, 0, 0, 1, 0, 0}},
        {{nan, 1, 1, 0, 0, 1, 0, 0}, {2, -inf, 7, 0, 0, 1, 0, 0}},
        {{nan, nan, nan, 0, 0, 1, 0, 0}},
    };
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        Mesh mesh(MakePackMesh(cases[c], {}), "Rock", 0, false, false);
        D3DXVECTOR3 low(FLT_MAX, FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (const PlainVertex& vertex : cases[c]) {
            const D3DXVECTOR3 p(vertex.x, vertex.y, vertex.z);
            D3DXVECTOR3 w;
            D3DXVec3TransformCoord(&w, &p, &identity);
            D3DXVec3Minimize(&low, &low, &w);
            D3DXVec3Maximize(&high, &high, &w);
        }
        D3DXVECTOR3 minimum, maximum;
        mesh.ComputeBounds(identity, &minimum, &maximum);
        EXPECT_EQ(std::memcmp(&minimum, &low, sizeof low), 0);
        EXPECT_EQ(std::memcmp(&maximum, &high, sizeof high), 0);
        EXPECT_EQ(std::memcmp(&mesh.m_vBoundsMin, &low, sizeof low), 0);
    }
}

TEST(Mesh, SmoothingJoinsPositionsThatQuantiseTogether)
{
    // Two triangles meet at x near 0: their normals average where the
    // quantised positions agree (truncation toward zero).
    const std::vector<PlainVertex> vertices = {{0.00001f, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 0, 0},
                                               {0, 1, 0, 0, 0, 1, 0, 0},        {-0.00009f, 0, 0, 0, 0, 1, 0, 0},
                                               {0, 1, 0, 0, 0, 1, 0, 0},        {0, 0, 1, 0, 0, 1, 0, 0},
                                               {0.00025f, 0, 0, 0, 0, 1, 0, 0}};
    Mesh mesh(MakePackMesh(vertices, {0, 2, 1, 3, 5, 4}), "Tree", 0, false, true);
    const std::vector<uint8_t>& data = mesh.SelectVertexData(true);
    auto normal = [&](size_t v) {
        D3DXVECTOR3 n;
        std::memcpy(&n, &data[v * 32 + 12], 12);
        return n;
    };
    // Face normals: +z for the first, +x for the second (as wound).
    const D3DXVECTOR3 joined = normal(0);
    EXPECT_NEAR(joined.x, normal(3).x, 1e-6f);
    EXPECT_NEAR(joined.z, normal(3).z, 1e-6f);
    EXPECT_NEAR(D3DXVec3Length(&joined), 1.0f, 1e-5f);
    EXPECT_GT(std::fabs(joined.x), 0.1f);
    EXPECT_GT(std::fabs(joined.z), 0.1f);
    // Vertex 6 is on its own triple and in no triangle: its normal stays.
    EXPECT_EQ(normal(6), D3DXVECTOR3(0, 0, 1));
    // The plain data is untouched.
    EXPECT_EQ(&mesh.SelectVertexData(false), mesh.m_pVertexData.get());
}

TEST(Mesh, FrustumTestUsesStrictInsideAndCachesItsResult)
{
    D3DXPLANE saved[6];
    std::memcpy(saved, FrustumPlanes, sizeof(saved));
    for (D3DXPLANE& plane : FrustumPlanes)
        plane = D3DXPLANE(0, 0, 0, 1);
    FrustumPlanes[0] = D3DXPLANE(1, 0, 0, 0); // inside where x > 0

    Mesh mesh(MakeQuadMesh(-1, 0, 1), "Ground", 0, false, false); // x from -1 to 0
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    EXPECT_FALSE(mesh.IsInFrustum(true, world));
    D3DXMatrixTranslation(&world, 0.0001f, 0, 0);
    EXPECT_TRUE(mesh.IsInFrustum(true, world));
    // Unchanged planes and world: the cached result, even with other corners.
    mesh.m_Corners.fill(D3DXVECTOR3(-5, 0, 0));
    EXPECT_TRUE(mesh.IsInFrustum(true, world));
    FrustumPlanes[1] = D3DXPLANE(0, 0, 0, 2);
    EXPECT_FALSE(mesh.IsInFrustum(true, world));
    EXPECT_FALSE(mesh.IsInFrustum(false, world));
    std::memcpy(FrustumPlanes, saved, sizeof(saved));
}

} // namespace
