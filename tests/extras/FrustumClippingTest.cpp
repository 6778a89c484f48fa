// Clipping mesh geometry to the frustum: inside, outside, crossing and
// on-plane triangles, interpolated attributes, and never writing past the
// room the result has.
#include "FrustumClipping.h"

#include "MeshTestSupport.h"
#include "RecordingDevice.h"

#include "Scene/Camera.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// With the identity matrix the frustum is the box x, y in [-1, 1], z in [0, 1].
struct Frustum {
    D3DXPLANE planes[6];
    Frustum()
    {
        D3DXMATRIX identity;
        ExtractFrustumPlanes(*D3DXMatrixIdentity(&identity), planes);
    }
};

struct ClipRun {
    std::vector<PlainVertex> out;
    std::vector<uint16_t> indices;
    ClipCounts counts;
    static constexpr uint16_t Guard = 0xBEEF;

    ClipRun(const std::vector<PlainVertex>& vertices, const std::vector<uint16_t>& source, uint32_t vertexRoom,
            uint32_t indexRoom)
        : out(vertexRoom + 1)
        , indices(indexRoom + 1, Guard)
    {
        std::memset(&out[vertexRoom], 0x7F, sizeof(PlainVertex));
        counts = ClipTriangles(reinterpret_cast<const uint8_t*>(vertices.data()), uint32_t(vertices.size()),
                               sizeof(PlainVertex), GetFvfLayout(kPlainFvf), source.data(), uint32_t(source.size()),
                               Frustum().planes,
                               {reinterpret_cast<uint8_t*>(out.data()), vertexRoom, indices.data(), indexRoom});
        // Nothing past the room.
        EXPECT_EQ(Guard, indices[indexRoom]);
        PlainVertex untouched;
        std::memset(&untouched, 0x7F, sizeof(untouched));
        EXPECT_EQ(0, std::memcmp(&untouched, &out[vertexRoom], sizeof(PlainVertex)));
    }
};

PlainVertex V(float x, float y, float z, float u = 0, float v = 0) { return {x, y, z, 0, 0, 1, u, v}; }

TEST(FrustumClippingTest, IdentityPlanesDescribeTheClipBox)
{
    const Frustum frustum;
    const D3DXPLANE expected[6] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, -1, 0, 1},
                                   {0, 1, 0, 1}, {0, 0, 1, 0},  {0, 0, -1, 1}};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], frustum.planes[i]) << i;
    EXPECT_FLOAT_EQ(2.0f, PlaneDotPoint(frustum.planes[0], D3DXVECTOR3(1, 5, 5)));
    D3DXVECTOR3 v(3, 0, 4);
    Vec3Normalize(&v);
    EXPECT_NEAR(0.6f, v.x, 1e-6f);
    EXPECT_NEAR(0.8f, v.z, 1e-6f);
}

TEST(FrustumClippingTest, TriangleCounts)
{
    const struct {
        const char* what;
        std::vector<PlainVertex> vertices;
        uint32_t indices, newVertices;
    } cases[] = {
        {"inside", {V(0, 0, .5f), V(.5f, 0, .5f), V(0, .5f, .5f)}, 3, 0},
        {"outside", {V(2, 0, .5f), V(3, 0, .5f), V(2, .5f, .5f)}, 0, 0},
        {"crossing one plane becomes a quadrilateral", {V(0, 0, .5f), V(2, 0, .5f), V(0, .5f, .5f)}, 6, 2},
        {"two vertices outside one plane", {V(0, 0, .5f), V(2, 0, .5f), V(2, .5f, .5f)}, 3, 2},
        {"a vertex on a plane counts as inside whole", {V(1, 0, .5f), V(0, 0, .5f), V(0, .5f, .5f)}, 3, 0},
        {"behind the near plane", {V(0, 0, -1), V(.5f, 0, -1), V(0, .5f, -2)}, 0, 0},
        {"crossing two planes", {V(0, 0, .5f), V(3, 0, .5f), V(0, 3, .5f)}, 6, 4},
    };
    for (const auto& c : cases) {
        const ClipRun run(c.vertices, {0, 1, 2}, 10, 20);
        EXPECT_EQ(c.indices, run.counts.indices) << c.what;
        EXPECT_EQ(3 + c.newVertices, run.counts.vertices) << c.what;
        EXPECT_EQ(0u, run.counts.droppedTriangles) << c.what;
    }
}

TEST(FrustumClippingTest, NewVerticesInterpolateAndFanFromTheFirst)
{
    const ClipRun run({V(0, 0, .5f, 0, 0), V(2, 0, .5f, 1, 0), V(0, .5f, .5f, 0, 1)}, {0, 1, 2}, 10, 20);
    ASSERT_EQ(6u, run.counts.indices);
    EXPECT_EQ((std::vector<uint16_t>{0, 3, 4, 0, 4, 2}),
              std::vector<uint16_t>(run.indices.begin(), run.indices.begin() + 6));
    EXPECT_FLOAT_EQ(1.0f, run.out[3].x);
    EXPECT_FLOAT_EQ(0.5f, run.out[3].u);
    EXPECT_FLOAT_EQ(1.0f, run.out[4].x);
    EXPECT_FLOAT_EQ(0.25f, run.out[4].y);
    EXPECT_FLOAT_EQ(0.5f, run.out[4].u);
    EXPECT_FLOAT_EQ(0.5f, run.out[4].v);
    EXPECT_FLOAT_EQ(1.0f, run.out[4].nz);
}

TEST(FrustumClippingTest, ResultsThatDoNotFitAreLeftOutNeverWrittenPast)
{
    const std::vector<PlainVertex> crossing = {V(0, 0, .5f), V(2, 0, .5f),   V(0, .5f, .5f),
                                               V(0, 0, .5f), V(.5f, 0, .5f), V(0, .5f, .5f)};
    // No room for new vertices: the crossing triangle goes, the inside one stays.
    ClipRun noVertices(crossing, {0, 1, 2, 3, 4, 5}, 6, 20);
    EXPECT_EQ(6u, noVertices.counts.vertices);
    EXPECT_EQ(3u, noVertices.counts.indices);
    EXPECT_EQ(1u, noVertices.counts.droppedTriangles);
    // Room for the new vertices but not for both fan triangles.
    ClipRun fewIndices(crossing, {0, 1, 2, 3, 4, 5}, 10, 4);
    EXPECT_EQ(3u, fewIndices.counts.indices);
    EXPECT_EQ(6u, fewIndices.counts.vertices);
    // Many crossing triangles against 1.5 times the source.
    std::vector<PlainVertex> many;
    std::vector<uint16_t> indices;
    for (int i = 0; i < 30; ++i) {
        for (const PlainVertex& v : {V(0, 0, .5f), V(3, 0, .5f), V(0, 3, .5f)})
            many.push_back(v);
        for (int k = 0; k < 3; ++k)
            indices.push_back(uint16_t(3 * i + k));
    }
    ClipRun crowded(many, indices, 135, 135);
    EXPECT_LE(crowded.counts.vertices, 135u);
    EXPECT_LE(crowded.counts.indices, 135u);
    EXPECT_GT(crowded.counts.droppedTriangles, 0u);
    // Indices that name missing vertices are left out.
    ClipRun bad({V(0, 0, .5f), V(.5f, 0, .5f), V(0, .5f, .5f)}, {0, 1, 7}, 10, 20);
    EXPECT_EQ(0u, bad.counts.indices);
    EXPECT_EQ(1u, bad.counts.droppedTriangles);
}

class FrustumClippingObjectTest : public ::testing::Test {
protected:
    void SetUp() override { CDeviceStateManager::Instance()->SetDevice(&m_Device); }
    void TearDown() override
    {
        CVertexBufferManager::DeleteInstance();
        CIndexBufferManager::DeleteInstance();
        CDeviceStateManager::Instance()->m_VertexBuffers.clear();
        CDeviceStateManager::Instance()->m_IndexBuffers.clear();
        CDeviceStateManager::Instance()->SetDevice(nullptr);
    }
    CRecordingDevice m_Device;
};

TEST_F(FrustumClippingObjectTest, ClipsASourceMeshForACamera)
{
    const std::vector<PlainVertex> vertices = {V(0, 0, .5f), V(2, 0, .5f), V(0, .5f, .5f)};
    auto source = CVertexBufferManager::Instance()->CreateBuffer(UINT(vertices.size() * sizeof(PlainVertex)), kPlainFvf,
                                                                 0, D3DPOOL_DEFAULT, false, "source");
    std::memcpy(source->Lock(true), vertices.data(), vertices.size() * sizeof(PlainVertex));
    auto indices = CIndexBufferManager::Instance()->CreateBuffer(6, D3DFMT_INDEX16, 0, D3DPOOL_DEFAULT, false, "i");
    const uint16_t triangle[3] = {0, 1, 2};
    std::memcpy(indices->Lock(true), triangle, 6);

    FrustumClipping clipping;
    ASSERT_TRUE(clipping.Init(source, indices));
    EXPECT_EQ("FrustumClipping", clipping.GetVertexBuffer()->GetName());
    EXPECT_EQ(kPlainFvf, clipping.GetVertexBuffer()->GetFormat());
    Camera camera{ScenePack::Camera()};
    D3DXMatrixIdentity(&camera.m_mView);
    D3DXMatrixIdentity(&camera.m_mProjection);
    clipping.SetCamera(&camera);
    D3DXMATRIX world;
    clipping.Clip(*D3DXMatrixIdentity(&world));
    // 1.5 x 3 vertices leave room for one new vertex only: the quadrilateral does not fit.
    EXPECT_EQ(0u, clipping.GetIndexCount());
    EXPECT_EQ(3u, clipping.GetVertexCount());
    // Moved left by one, the triangle crosses nothing.
    D3DXMatrixTranslation(&world, -1, 0, 0);
    clipping.Clip(world);
    EXPECT_EQ(3u, clipping.GetIndexCount());
}

} // namespace
