// Screen bounds of boxes, occlusion volumes and the cull of geometry
// objects' meshes.
#include "MeshTestSupport.h"
#include "DrawTestSupport.h"
#include "SceneTestSupport.h"

#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/OccluderManager.h"
#include "Scene/Octree.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <memory>

namespace {

// From (0, -10, 0) looking along +y, z up, 90 degrees, square.
D3DXMATRIX ViewProjection()
{
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 eye(0, -10, 0), at(0, 0, 0), up(0, 0, 1);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1.0f, 1, 100);
    return view * projection;
}

D3DVIEWPORT9 Viewport()
{
    D3DVIEWPORT9 viewport = {};
    viewport.Width = 200;
    viewport.Height = 100;
    return viewport;
}

struct Bounds {
    float minX, minY, maxX, maxY;
};

Bounds ScreenBounds(const D3DXVECTOR3& lo, const D3DXVECTOR3& hi)
{
    Bounds b;
    ComputeScreenBounds(lo, hi, ViewProjection(), Viewport(), &b.minX, &b.minY, &b.maxX, &b.maxY);
    return b;
}

TEST(ScreenBounds, BoxInViewProjectsItsCorners)
{
    // A flat box at y = 0 (distance 10): x 5..-5 maps to 50..150 of 200,
    // z -5..5 to 75..25 of 100.
    const Bounds b = ScreenBounds({-5, 0, -5}, {5, 0, 5});
    EXPECT_NEAR(b.minX, 50, 1e-3f);
    EXPECT_NEAR(b.maxX, 150, 1e-3f);
    EXPECT_NEAR(b.minY, 25, 1e-3f);
    EXPECT_NEAR(b.maxY, 75, 1e-3f);
}

TEST(ScreenBounds, BoxOutOfSightLeavesTheMaximaAtTheLowestFloat)
{
    // Behind the camera: nothing raises the maxima, so they stay below any
    // screen coordinate and the rectangle is plainly empty.
    const Bounds b = ScreenBounds({-1, -30, -1}, {1, -20, 1});
    EXPECT_EQ(b.minX, FLT_MAX);
    EXPECT_EQ(b.minY, FLT_MAX);
    EXPECT_EQ(b.maxX, -FLT_MAX);
    EXPECT_EQ(b.maxY, -FLT_MAX);
}

TEST(ScreenBounds, BoxCrossingTheEdgeIsClampedToTheViewport)
{
    // Looking along +y with z up, world +x is screen left: x from 5 to 50
    // at distance 10 leaves the view on the left edge.
    const Bounds b = ScreenBounds({5, 0, -1}, {50, 0, 1});
    EXPECT_NEAR(b.minX, 0, 1e-3f);
    EXPECT_NEAR(b.maxX, 50, 1e-3f);
    EXPECT_NEAR(b.minY, 45, 1e-3f);
    EXPECT_NEAR(b.maxY, 55, 1e-3f);
}

class OcclusionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memcpy(m_Saved, FrustumPlanes, sizeof(m_Saved));
        for (D3DXPLANE& plane : FrustumPlanes)
            plane = D3DXPLANE(0, 0, 0, 1); // everything inside
        ScenePack::Camera pack;
        D3DXMATRIX projection;
        PackWriter::SetMatrix(pack.mutable_projectionmatrix(),
                              *D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 1.0f, 1, 100));
        *pack.mutable_object() = MakeProperties("Camera01", {{0, Identity()}});
        m_Camera = std::make_unique<Camera>(pack);
        m_Camera->UpdateTransform(Identity());
    }
    void TearDown() override { std::memcpy(FrustumPlanes, m_Saved, sizeof(m_Saved)); }

    // A flat square occluder at height z, from -size to size in x and y.
    std::unique_ptr<GeomObject> MakeOccluder(float z, float size)
    {
        ScenePack::GeomObject pack;
        *pack.mutable_object() = MakeProperties("Occluder01", {{0, Identity()}});
        *pack.add_meshframe()->add_mesh() = MakeQuadMesh(-size, -size, 2 * size, z);
        auto object = std::make_unique<GeomObject>(pack, false);
        object->UpdateTransform(Identity());
        return object;
    }

    D3DXPLANE m_Saved[6];
    std::unique_ptr<Camera> m_Camera;
};

TEST_F(OcclusionTest, BoxBehindAnOccluderIsHiddenAndOneBesideItIsNot)
{
    // The camera sits at the origin; the occluder is a 20 x 20 square at z = 5.
    auto occluder = MakeOccluder(5, 10);
    COccluderManager manager;
    EXPECT_FALSE(manager.IsEnabled());
    manager.AddOccluder(occluder.get());
    manager.Update(m_Camera.get());
    ASSERT_EQ(manager.GetActiveVolumes().size(), 1u);

    ScenePack::Mesh box = MakeQuadMesh(-1, -1, 2, 0);
    Mesh mesh(box, "Box", 0, false, false);
    mesh.m_pOccluders = &manager;
    D3DXMATRIX world;
    const struct {
        const char* name;
        D3DXVECTOR3 at;
        bool occludable;
        bool hidden;
    } cases[] = {
        {"far behind", {0, 0, 20}, true, true},         {"in front", {0, 0, 3}, true, false},
        {"beside the cone", {40, 0, 20}, true, false},  {"not occludable", {0, 0, 20}, false, false},
        {"below the camera", {0, 0, -20}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXMatrixTranslation(&world, c.at.x, c.at.y, c.at.z);
        mesh.TestOcclusion(world, c.occludable);
        EXPECT_EQ(mesh.m_bOccluded, c.hidden);
    }
}

TEST_F(OcclusionTest, OccluderOutsideTheFrustumMakesNoVolume)
{
    auto occluder = MakeOccluder(5, 1);
    COccluderManager manager;
    manager.AddOccluder(occluder.get());
    manager.AddOccluder(occluder.get());
    EXPECT_EQ(manager.GetOccluders().size(), 2u);
    FrustumPlanes[4] = D3DXPLANE(0, 0, -1, 5); // inside only below z = 5: the occluder sits on it
    manager.Update(m_Camera.get());
    EXPECT_TRUE(manager.GetActiveVolumes().empty());
}

TEST_F(OcclusionTest, CameraOnEitherSideGivesInwardPlanes)
{
    // Seen from below (s <= 0) and from above (s > 0) the volume must hold a
    // point straight behind the occluder and not one in front of it.
    for (float z : {5.0f, -5.0f}) {
        SCOPED_TRACE(z);
        auto occluder = MakeOccluder(z, 2);
        COccluderManager manager;
        manager.AddOccluder(occluder.get());
        manager.Update(m_Camera.get());
        ASSERT_EQ(manager.GetActiveVolumes().size(), 1u);
        const D3DXVECTOR3 behind(0, 0, z * 2), before(0, 0, z / 2);
        EXPECT_TRUE(manager.IsHidden(&behind, 1));
        EXPECT_FALSE(manager.IsHidden(&before, 1));
    }
}

TEST_F(OcclusionTest, RenderMeshSkipsCulledMeshes)
{
    ScenePack::GeomObject pack;
    *pack.mutable_object() = MakeProperties("Rock", {{0, Translation(0, 0, 20)}});
    *pack.add_meshframe()->add_mesh() = MakeQuadMesh();
    GeomObject rock(pack, false);
    rock.UpdateTransform(Identity());
    CRecordingDevice device;
    RecordingDeviceScope scope(device);

    EXPECT_TRUE(rock.RenderMesh(0));
    rock.m_bCulled = true;
    EXPECT_FALSE(rock.RenderMesh(0));
    rock.m_bCullable = false;
    EXPECT_TRUE(rock.RenderMesh(0));
    rock.SetVisible(false, false);
    EXPECT_FALSE(rock.RenderMesh(0));
    rock.SetVisible(true, false);
    FrustumPlanes[0] = D3DXPLANE(0, 0, -1, 0); // inside only below z = 0
    EXPECT_FALSE(rock.RenderMesh(0));
    EXPECT_FALSE(rock.RenderMesh(7));
    EXPECT_EQ(device.Count("DRAW"), 2u);
}

} // namespace

namespace {

// Octree nodes over boxes; the frustum is the half space x > 0 (the other
// planes hold everything).
class OctreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memcpy(m_Saved, FrustumPlanes, sizeof(m_Saved));
        for (D3DXPLANE& plane : FrustumPlanes)
            plane = D3DXPLANE(0, 0, 0, 1);
        FrustumPlanes[0] = D3DXPLANE(1, 0, 0, 0);
    }
    void TearDown() override { std::memcpy(FrustumPlanes, m_Saved, sizeof(m_Saved)); }

    static void SetBox(COctreeNode& node, float x0, float x1)
    {
        node.m_Corners.clear();
        for (int i = 0; i < 8; ++i)
            node.m_Corners.emplace_back((i & 1) ? x1 : x0, (i & 2) ? 1.0f : 0.0f, (i & 4) ? 1.0f : 0.0f);
    }

    GeomObject* Add(COctreeManager& manager, const std::string& name)
    {
        m_Objects.push_back(std::make_unique<GeomObject>(name));
        GeomObject* object = m_Objects.back().get();
        object->m_pOctree = &manager;
        manager.m_Entries.push_back(new COctreeEntry{object});
        return object;
    }

    D3DXPLANE m_Saved[6];
    std::vector<std::unique_ptr<GeomObject>> m_Objects;
};

TEST_F(OctreeTest, NodesOutsideMarkTheirObjectsAndNodesInsideSkipTheirChildren)
{
    const struct {
        const char* name;
        float x0, x1; // the root's box
        float childX0, childX1;
        bool rootCulled; // mark of the root's own object
        bool childCulled; // mark of the object only the child lists
    } cases[] = {
        {"wholly inside: children not visited", 1, 2, -2, -1, false, false},
        {"on the plane counts as outside", -1, 0, 1, 2, true, true},
        {"partly inside: children decide", -1, 1, -2, -1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        COctreeManager manager;
        GeomObject* rootOnly = Add(manager, "Stone");
        GeomObject* childOnly = Add(manager, "Pebble");
        SetBox(*manager.m_pRoot, c.x0, c.x1);
        auto* child = new COctreeNode;
        SetBox(*child, c.childX0, c.childX1);
        manager.m_pRoot->m_Children.push_back(child);
        // A parent lists the objects of its whole subtree.
        manager.m_pRoot->m_Objects = {manager.m_Entries.front(), manager.m_Entries.back()};
        child->m_Objects = {manager.m_Entries.back()};
        childOnly->m_bCulled = true; // cleared by the cull before the nodes decide
        manager.Cull();
        EXPECT_EQ(rootOnly->m_bCulled, c.rootCulled);
        EXPECT_EQ(childOnly->m_bCulled, c.childCulled);
        EXPECT_EQ(manager.m_pRoot->m_bFullyInside, c.x0 > 0);
    }
}

TEST_F(OctreeTest, MakingAnObjectDynamicTakesItOutOfTheTree)
{
    COctreeManager manager;
    GeomObject* stone = Add(manager, "Stone");
    GeomObject* other = Add(manager, "Other");
    SetBox(*manager.m_pRoot, -2, -1);
    manager.m_pRoot->m_Objects = {manager.m_Entries.front(), manager.m_Entries.back()};
    manager.Cull();
    ASSERT_TRUE(stone->m_bCulled);
    stone->MakeDynamic();
    EXPECT_FALSE(stone->m_bCulled);
    EXPECT_EQ(manager.m_Entries.size(), 1u);
    EXPECT_EQ(manager.m_pRoot->m_Objects.size(), 1u);
    stone->MakeDynamic(); // a second time finds nothing
    manager.Cull();
    EXPECT_FALSE(stone->m_bCulled);
    EXPECT_TRUE(other->m_bCulled);
}

} // namespace
