// The tangent-space generator and the mesh's use of it: frames that follow
// the texture directions, vertex splits at mirror seams with a vertex map
// back to the inputs, and refused index lists.
#include "MeshTestSupport.h"

#include "Scene/Mesh.h"
#include "Scene/TangentSpaceGenerator.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TangentVertex Vertex(float x, float y, float s, float t, D3DXVECTOR3 normal = {0, 0, 1})
{
    TangentVertex v;
    v.position = {x, y, 0};
    v.normal = normal;
    v.s = s;
    v.t = t;
    return v;
}

void ExpectVectorNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST(TangentSpace, FramesFollowTheTextureDirections)
{
    // s along +x, t along +y; then the same quad with t running along -y.
    for (float tSign : {1.0f, -1.0f}) {
        std::vector<TangentVertex> vertices = {Vertex(0, 0, 0, 0), Vertex(1, 0, 1, 0), Vertex(1, 1, 1, tSign),
                                               Vertex(0, 1, 0, tSign)};
        std::vector<uint32_t> indices = {0, 1, 2, 0, 2, 3};
        std::vector<uint32_t> map;
        ASSERT_TRUE(GenerateTangentSpace(vertices, indices, map));
        ASSERT_EQ(vertices.size(), 4u);
        for (const TangentVertex& v : vertices) {
            ExpectVectorNear(v.tangent, {1, 0, 0});
            ExpectVectorNear(v.binormal, {0, tSign, 0});
            EXPECT_EQ(v.binormalW, 1.0f);
        }
        EXPECT_EQ(map, (std::vector<uint32_t>{0, 1, 2, 3}));
    }
}

TEST(TangentSpace, MirrorSeamSplitsTheSharedVertices)
{
    // Two quads share the edge x = 1; the right one mirrors s.
    std::vector<TangentVertex> vertices = {Vertex(0, 0, 0, 0), Vertex(1, 0, 1, 0), Vertex(1, 1, 1, 1),
                                           Vertex(0, 1, 0, 1), Vertex(2, 0, 0, 0), Vertex(2, 1, 0, 1)};
    const std::vector<TangentVertex> input = vertices;
    std::vector<uint32_t> indices = {0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2};
    const std::vector<uint32_t> inputIndices = indices;
    std::vector<uint32_t> map;
    ASSERT_TRUE(GenerateTangentSpace(vertices, indices, map));
    EXPECT_EQ(vertices.size(), 8u); // vertices 1 and 2 got a second copy each
    ASSERT_EQ(map.size(), vertices.size());
    ASSERT_EQ(indices.size(), inputIndices.size());
    for (size_t i = 0; i < indices.size(); ++i) {
        ASSERT_LT(indices[i], vertices.size());
        // Every corner still names a copy of its original vertex.
        EXPECT_EQ(map[indices[i]], inputIndices[i]);
        ExpectVectorNear(vertices[indices[i]].position, input[inputIndices[i]].position);
    }
    // Left triangles see +x, right ones -x.
    for (size_t i = 0; i < 6; ++i)
        ExpectVectorNear(vertices[indices[i]].tangent, {1, 0, 0});
    for (size_t i = 6; i < 12; ++i)
        ExpectVectorNear(vertices[indices[i]].tangent, {-1, 0, 0});
}

TEST(TangentSpace, DegenerateInputsStillGiveUnitPerpendicularFrames)
{
    // Zero normal (taken as +z) and texture coordinates that do not vary.
    std::vector<TangentVertex> vertices = {Vertex(0, 0, 0, 0, {0, 0, 0}), Vertex(1, 0, 0, 0, {0, 0, 0}),
                                           Vertex(0, 1, 0, 0, {0, 0, 0}), Vertex(5, 5, 0, 0)};
    std::vector<uint32_t> indices = {0, 1, 2};
    std::vector<uint32_t> map;
    ASSERT_TRUE(GenerateTangentSpace(vertices, indices, map));
    ASSERT_EQ(vertices.size(), 4u); // the unused vertex is kept
    EXPECT_EQ(map[3], 3u);
    for (const TangentVertex& v : vertices) {
        EXPECT_NEAR(D3DXVec3Length(&v.tangent), 1.0f, 1e-4f);
        EXPECT_NEAR(v.tangent.z, 0.0f, 1e-4f);
        EXPECT_NEAR(D3DXVec3Dot(&v.tangent, &v.binormal), 0.0f, 1e-4f);
    }
}

TEST(TangentSpace, RefusesIndexListsItCannotUse)
{
    const std::vector<std::vector<uint32_t>> cases = {{0, 1, 3}, {0, 1}, {0, 1, 2, 2}};
    for (const auto& bad : cases) {
        std::vector<TangentVertex> vertices = {Vertex(0, 0, 0, 0), Vertex(1, 0, 1, 0), Vertex(0, 1, 0, 1)};
        std::vector<uint32_t> indices = bad;
        std::vector<uint32_t> map = {7};
        EXPECT_FALSE(GenerateTangentSpace(vertices, indices, map));
        EXPECT_EQ(indices, bad);
        EXPECT_EQ(map, std::vector<uint32_t>{7});
        EXPECT_EQ(vertices.size(), 3u);
    }
}

TEST(MeshTangents, SplitsPastTheSixteenBitRangeKeepTheirIndices)
{
    // 65535 vertices; every quad of a strip mirrors the one before, so the
    // shared vertices split and the count passes 65535.
    std::vector<PlainVertex> vertices;
    for (int i = 0; vertices.size() < 65535; ++i) {
        const float u = float(i % 2);
        vertices.push_back({float(i), 0, 0, 0, 0, 1, u, 0});
        vertices.push_back({float(i), 1, 0, 0, 0, 1, u, 1});
    }
    vertices.resize(65535);
    std::vector<uint16_t> indices;
    for (uint16_t i = 0; i + 3 < 65535; i += 2)
        indices.insert(indices.end(), {i, uint16_t(i + 2), uint16_t(i + 3), i, uint16_t(i + 3), uint16_t(i + 1)});
    Mesh mesh(MakePackMesh(vertices, indices), "Strip", 0, false, false);
    ASSERT_EQ(mesh.m_dwVertexCount, 65535u);
    EXPECT_EQ(mesh.GetIndexFormat(), D3DFMT_INDEX16);

    mesh.UpdateTangentSpace();
    ASSERT_FALSE(mesh.m_bTangentFailure);
    EXPECT_GT(mesh.m_dwVertexCount, 65535u);
    EXPECT_EQ(mesh.GetIndexFormat(), D3DFMT_INDEX32);
    EXPECT_EQ(mesh.m_pVertexData->size(), size_t(mesh.m_dwVertexCount) * mesh.m_dwStride);
    ASSERT_EQ(mesh.m_pIndexData->size(), indices.size());
    uint32_t highest = 0;
    for (size_t i = 0; i < indices.size(); ++i) {
        const uint32_t index = (*mesh.m_pIndexData)[i];
        highest = std::max(highest, index);
        ASSERT_LT(index, mesh.m_dwVertexCount);
        EXPECT_EQ(mesh.m_VertexMap[index], indices[i]);
        EXPECT_EQ(mesh.GetPosition(index).x, vertices[indices[i]].x);
    }
    EXPECT_GT(highest, 65535u);
}

} // namespace
