// The render queue: adding and removing objects' parts, the order by
// priority and key, and the keys and priorities of geometry parts.
#include "DrawTestSupport.h"
#include "MeshTestSupport.h"
#include "SceneTestSupport.h"

#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/RenderQueue.h"
#include "Scene/Scene.h"

#include <d3dx9mesh.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

class RecordingPart : public RenderQueueObjectPart {
public:
    RecordingPart(std::string name, int priority, float key, std::string* log)
        : m_sName(std::move(name))
        , m_pLog(log)
    {
        m_nPriority = priority;
        m_fNextKey = key;
    }
    void Render() override { *m_pLog += m_sName + " "; }
    void UpdateSortKey() override { m_fSortKey = m_fNextKey; }

    std::string m_sName;
    float m_fNextKey;
    std::string* m_pLog;
};

class PartList : public RenderQueueObject {
public:
    unsigned GetPartCount() override { return unsigned(m_Parts.size()); }
    RenderQueueObjectPart* GetPart(unsigned index) override { return m_Parts[index].get(); }
    std::vector<std::unique_ptr<RecordingPart>> m_Parts;
};

TEST(RenderQueue, DrawsByPriorityThenKey)
{
    std::string log;
    PartList list;
    const struct {
        const char* name;
        int priority;
        float key;
    } parts[] = {{"glass-near", 200000, -5},
                 {"rock-far", 100000, 30},
                 {"glass-far", 200000, -10},
                 {"tree", 100001, 1},
                 {"rock-near", 100000, 2}};
    for (const auto& p : parts)
        list.m_Parts.push_back(std::make_unique<RecordingPart>(p.name, p.priority, p.key, &log));
    RenderQueue queue;
    RenderQueueAdd(queue, &list);
    ASSERT_EQ(queue.size(), 5u);
    RenderQueueRun(queue);
    EXPECT_EQ(log, "rock-near rock-far tree glass-far glass-near ");
}

TEST(RenderQueue, RemoveTakesOnlyTheObjectsPartsOnce)
{
    std::string log;
    PartList a, b, never;
    for (int i = 0; i < 2; ++i) {
        a.m_Parts.push_back(std::make_unique<RecordingPart>("a" + std::to_string(i), 0, 0, &log));
        b.m_Parts.push_back(std::make_unique<RecordingPart>("b" + std::to_string(i), 0, 0, &log));
        never.m_Parts.push_back(std::make_unique<RecordingPart>("n" + std::to_string(i), 0, 0, &log));
    }
    RenderQueue queue;
    RenderQueueAdd(queue, &a);
    RenderQueueAdd(queue, &b);
    RenderQueueAdd(queue, &a);
    RenderQueueRemove(queue, &never);
    EXPECT_EQ(queue.size(), 6u);
    RenderQueueRemove(queue, &a);
    const RenderQueue expected = {b.m_Parts[0].get(), b.m_Parts[1].get(), a.m_Parts[0].get(), a.m_Parts[1].get()};
    EXPECT_EQ(queue, expected);
}

class GeomPartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScenePack::Camera pack;
        D3DXMATRIX projection;
        PackWriter::SetMatrix(pack.mutable_projectionmatrix(),
                              *D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 1.0f, 1, 100));
        *pack.mutable_object() = MakeProperties("Camera01", {{0, Identity()}});
        m_Camera = std::make_unique<Camera>(pack);
        m_Camera->UpdateTransform(Identity());
        m_pSaved = Camera::CurrentCamera;
        Camera::CurrentCamera = m_Camera.get();
    }
    void TearDown() override { Camera::CurrentCamera = m_pSaved; }

    std::unique_ptr<GeomObject> MakeObject(const std::string& name, float distance, int meshes, bool transparent)
    {
        ScenePack::GeomObject pack;
        *pack.mutable_object() = MakeProperties(name, {{0, Translation(distance, 0, 0)}});
        ScenePack::MeshFrame* frame = pack.add_meshframe();
        for (int i = 0; i < meshes; ++i)
            *frame->add_mesh() = MakeQuadMesh();
        auto object = std::make_unique<GeomObject>(pack, false);
        for (Mesh* mesh : object->m_Meshes)
            mesh->m_bTransparent = transparent;
        object->UpdateTransform(Identity());
        return object;
    }

    std::unique_ptr<Camera> m_Camera;
    Camera* m_pSaved = nullptr;
};

TEST_F(GeomPartTest, KeysFollowDistanceAndMeshIndex)
{
    auto rock = MakeObject("Rock", 10, 2, false);
    auto glassNear = MakeObject("GlassNear", 5, 1, true);
    auto glassFar = MakeObject("GlassFar", 10, 1, true);
    auto here = MakeObject("Here", 0, 2, true);
    const struct {
        GeomObject* object;
        unsigned mesh;
        float key;
        int priority;
    } cases[] = {{rock.get(), 0, 10.0f, -1},          {rock.get(), 1, 10.0001f, -1},
                 {glassNear.get(), 0, -5.0f, 200000}, {glassFar.get(), 0, -10.0f, 200000},
                 {here.get(), 0, 0.0f, 200000},       {here.get(), 1, -0.0001f, 200000}};
    for (const auto& c : cases) {
        RenderQueueObjectPart* part = c.object->GetPart(c.mesh);
        ASSERT_NE(part, nullptr);
        part->UpdateSortKey();
        EXPECT_FLOAT_EQ(part->m_fSortKey, c.key);
        if (c.priority >= 0) {
            EXPECT_EQ(part->m_nPriority, c.priority);
        }
    }
    EXPECT_EQ(rock->GetPartCount(), 2u);
    EXPECT_EQ(rock->GetPart(2), nullptr);
}

TEST_F(GeomPartTest, OpaquePartsAreGroupedByThePoolBufferTheirVerticesShare)
{
    CRecordingDevice device;
    RecordingDeviceScope scope(device);
    GeomObjectPart::ForgetVertexGroups();
    // The pools keep one buffer per vertex format: the third format seen is
    // the third group, and meshes of one format share a group although
    // their vertex data differ.
    const struct {
        const char* name;
        DWORD fvf;
        int priority;
    } cases[] = {{"First", 0x112, 100000},
                 {"Second", 0x212, 100001},
                 {"Sharing", 0x112, 100000},
                 {"Third", 0x102, 100002},
                 {"Again", 0x212, 100001}};
    auto make = [](const char* name, DWORD fvf) {
        ScenePack::GeomObject pack;
        *pack.mutable_object() = MakeProperties(name, {{0, Identity()}});
        ScenePack::Mesh mesh = MakePackMesh({}, {0, 1, 2}, fvf);
        mesh.set_numvertices(3);
        mesh.set_vertices(std::string(3 * D3DXGetFVFVertexSize(fvf), '\0'));
        *pack.add_meshframe()->add_mesh() = mesh;
        return std::make_unique<GeomObject>(pack, false);
    };
    std::vector<std::unique_ptr<GeomObject>> objects;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        objects.push_back(make(c.name, c.fvf));
        RenderQueueObjectPart* part = objects.back()->GetPart(0);
        part->UpdateSortKey();
        EXPECT_EQ(part->m_nPriority, c.priority);
    }
    // Fixed on the first key update.
    objects[0]->m_Meshes[0]->m_pVertexBuffer = objects[1]->m_Meshes[0]->m_pVertexBuffer;
    objects[0]->GetPart(0)->UpdateSortKey();
    EXPECT_EQ(objects[0]->GetPart(0)->m_nPriority, 100000);

    // A scene that goes takes its numbering with it.
    std::make_unique<Scene>().reset();
    auto later = make("Later", 0x212);
    later->GetPart(0)->UpdateSortKey();
    EXPECT_EQ(later->GetPart(0)->m_nPriority, 100000);
}

// Each draw as "<object's x> <vertex count>": where the world transform
// in force put the object, and which mesh was drawn (every mesh of these
// tests has its own vertex count).
class DrawLogDevice : public CRecordingDevice {
public:
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                                 UINT startIndex, UINT primitiveCount) override
    {
        m_Draws.push_back(std::to_string(int(m_Transforms[D3DTS_WORLD]._41)) + " " + std::to_string(vertexCount));
        return CRecordingDevice::DrawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex,
                                                      primitiveCount);
    }
    std::vector<std::string> m_Draws;
};

// A convex polygon of count vertices, drawn as a fan.
Mesh* MakeFanMesh(int count)
{
    std::vector<PlainVertex> vertices;
    std::vector<uint16_t> indices;
    for (int i = 0; i < count; ++i) {
        const float angle = 6.2831853f * float(i) / float(count);
        vertices.push_back({std::cos(angle), std::sin(angle), 0, 0, 0, -1, 0, 0});
        if (i >= 2)
            indices.insert(indices.end(), {0, uint16_t(i - 1), uint16_t(i)});
    }
    auto* mesh = new Mesh(MakePackMesh(vertices, indices), "Fan", 0, false, false);
    mesh->AddRef();
    return mesh;
}

// The queue's parts keep nothing of a mesh between frames that could go
// stale: the mesh list, the visibility and the placement are read as they
// stand at each draw.
TEST_F(GeomPartTest, QueuedPartsDrawWhatTheirObjectHoldsAtEachFrame)
{
    DrawLogDevice device;
    RecordingDeviceScope scope(device);
    GeomObjectPart::ForgetVertexGroups();
    D3DXPLANE saved[6];
    std::copy(FrustumPlanes, FrustumPlanes + 6, saved);
    std::fill(FrustumPlanes, FrustumPlanes + 6, D3DXPLANE(0, 0, 0, 1)); // everything in view

    // Nearest first: a at x = 1 with meshes of 3 and 4 vertices, b at 2 with
    // 5, c at 3 with 6.
    std::vector<std::unique_ptr<GeomObject>> objects;
    const std::vector<std::vector<int>> meshes = {{3, 4}, {5}, {6}};
    for (size_t i = 0; i < meshes.size(); ++i) {
        auto object = std::make_unique<GeomObject>("Object" + std::to_string(i));
        for (int count : meshes[i])
            object->m_Meshes.push_back(MakeFanMesh(count));
        object->m_mWorld = Translation(float(i + 1), 0, 0);
        objects.push_back(std::move(object));
    }
    GeomObject& a = *objects[0];
    GeomObject& b = *objects[1];
    GeomObject& c = *objects[2];
    RenderQueue queue;
    for (const auto& object : objects)
        RenderQueueAdd(queue, object.get());
    auto frame = [&] {
        device.m_Draws.clear();
        RenderQueueRun(queue);
        return device.m_Draws;
    };
    EXPECT_EQ(frame(), (std::vector<std::string>{"1 3", "1 4", "2 5", "3 6"}));

    // After the first frame: a's second mesh is replaced, b's mesh removed
    // (its part stays queued), c hidden.
    a.m_Meshes[1]->Release();
    a.m_Meshes[1] = MakeFanMesh(7);
    b.m_Meshes.back()->Release();
    b.m_Meshes.pop_back();
    c.SetVisible(false, false);
    EXPECT_EQ(frame(), (std::vector<std::string>{"1 3", "1 7"}));

    // b gets a mesh again and moves behind c, which shows again: each draw
    // is placed by its own object, and the order follows the new places.
    b.m_Meshes.push_back(MakeFanMesh(8));
    b.m_mWorld = Translation(4, 0, 0);
    c.SetVisible(true, false);
    EXPECT_EQ(frame(), (std::vector<std::string>{"1 3", "1 7", "3 6", "4 8"}));
    c.m_mWorld = Translation(-5, 0, 0);
    EXPECT_EQ(frame(), (std::vector<std::string>{"1 3", "1 7", "4 8", "-5 6"}));

    std::copy(saved, saved + 6, FrustumPlanes);
}

TEST_F(GeomPartTest, TransparentPartsBlendOverWhatIsDrawnAndOpaquePartsDoNot)
{
    CRecordingDevice device;
    RecordingDeviceScope scope(device);
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    auto glass = MakeObject("Glass", 5, 1, true);
    auto rock = MakeObject("Rock", 5, 1, false);
    // The states stay in force for the next part: the source and destination blend are left as they were.
    const struct {
        GeomObject* object;
        DWORD blend, test;
    } cases[] = {{glass.get(), TRUE, TRUE}, {rock.get(), FALSE, FALSE}, {glass.get(), TRUE, TRUE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object->m_sName);
        c.object->GetPart(0)->Render();
        EXPECT_EQ(states->GetRenderState(D3DRS_ALPHABLENDENABLE), c.blend);
        EXPECT_EQ(states->GetRenderState(D3DRS_ALPHATESTENABLE), c.test);
        EXPECT_EQ(states->GetRenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
        EXPECT_EQ(states->GetRenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
    }
}

} // namespace
