// Geometry objects' mesh animation: the frame pair and blend at the clock's
// position, loops, positions outside the frame times, and the vertices it
// moves; copies of geometry objects; the per-mesh frustum step.
#include "MeshTestSupport.h"
#include "SceneTestSupport.h"

#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Light.h"
#include "Scene/Camera.h"
#include "Scene/Scene.h"
#include "FakeDeviceState.h"
#include "DrawTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {

// Mesh animation positions on the fixed-step clock; frames at the given
// pack times (milliseconds).
std::unique_ptr<GeomObject> MakeAnimated(const std::vector<int>& times)
{
    ScenePack::GeomObject pack;
    *pack.mutable_object() = MakeProperties("Flag", {{0, Identity()}});
    for (int time : times)
        *PackWriter::AddMeshFrame(pack, time)->add_mesh() = MakeQuadMesh();
    return std::make_unique<GeomObject>(pack, false);
}

TEST(MeshAnimation, FramePairAndBlendFollowTheClock)
{
    ManualSceneClock clock;
    const struct {
        const char* name;
        std::vector<int> frames;
        unsigned from, to;
        int loops;
        double at; // clock seconds after the start
        unsigned index;
        float blend;
        bool playing;
    } cases[] = {
        {"first pair", {0, 1000, 2000}, 0, 2000, -1, 0.5, 0, 0.5f, true},
        {"second pair", {0, 1000, 2000}, 0, 2000, -1, 1.5, 1, 0.5f, true},
        {"loop wraps", {0, 1000, 2000}, 0, 2000, -1, 2.25, 0, 0.25f, true},
        {"stops at the last frame", {0, 1000, 2000}, 0, 2000, 1, 2.0, 1, 1.0f, false},
        {"clock behind its start wraps", {0, 1000, 2000}, 0, 2000, -1, -0.5, 1, 0.5f, true},
        {"before the first frame time", {1000, 2000, 3000}, 0, 3000, -1, 0.0, 0, 0.0f, true},
        {"uneven frames", {0, 100, 2000}, 0, 2000, -1, 1.05, 1, 0.5f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto flag = MakeAnimated(c.frames);
        clock.Set(10);
        flag->StartMeshAnimation(c.from, c.to, 0, 1.0f, c.loops, false);
        clock.Set(10 + c.at);
        unsigned index = 99;
        float blend = -1;
        EXPECT_TRUE(flag->GetMeshFrame(&index, &blend, nullptr));
        EXPECT_EQ(index, c.index);
        EXPECT_NEAR(blend, c.blend, 1e-4f);
        EXPECT_EQ(flag->m_MeshAnimation.bPlaying, c.playing);
    }
}

TEST(MeshAnimation, OneFrameOrAnEmptyRangeDoesNotPlay)
{
    ManualSceneClock clock;
    auto still = MakeAnimated({0});
    still->StartMeshAnimation(0, 1000, 0, 1.0f, -1, false);
    EXPECT_FALSE(still->m_MeshAnimation.bPlaying);
    auto flag = MakeAnimated({0, 1000});
    flag->StartMeshAnimation(500, 500, 0, 1.0f, -1, false);
    unsigned index = 7;
    float blend = 0;
    EXPECT_FALSE(flag->GetMeshFrame(&index, &blend, nullptr));
    EXPECT_EQ(index, 0u);
}

// Frames with the quad at the given heights (z), one second apart.
std::unique_ptr<GeomObject> MakeFlapping(const std::vector<float>& heights, const std::string& name = "Bird01")
{
    ScenePack::GeomObject pack;
    *pack.mutable_object() = MakeProperties(name, {{0, Identity()}});
    int time = 0;
    for (float z : heights) {
        *PackWriter::AddMeshFrame(pack, time)->add_mesh() = MakeQuadMesh(0, 0, 1, z);
        time += 1000;
    }
    return std::make_unique<GeomObject>(pack, false);
}

// Position z and texture u of vertex 1 as the mesh's vertex buffer holds them.
std::pair<float, float> DrawnVertex1(Mesh& mesh)
{
    mesh.CreateDeviceBuffers();
    const auto* vertex = static_cast<const PlainVertex*>(mesh.m_pVertexBuffer->Lock(false)) + 1;
    return {vertex->z, vertex->u};
}

TEST(MeshAnimation, VerticesMoveBetweenTheFrames)
{
    ManualSceneClock clock;
    CRecordingDevice device;
    RecordingDeviceScope scope(device);
    auto bird = MakeFlapping({0, 2, 4});
    ASSERT_EQ(bird->m_MeshFrames.size(), 3u);
    Mesh& mesh = *bird->m_Meshes[0];
    EXPECT_EQ(DrawnVertex1(mesh), std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(mesh.GetUsage() & D3DUSAGE_DYNAMIC, 0u);

    clock.Set(10);
    bird->StartMeshAnimation(0, 2000, 0, 1.0f, -1, false);
    // The blend rewrites the vertices: their buffer is made again as dynamic.
    EXPECT_NE(mesh.GetUsage() & D3DUSAGE_DYNAMIC, 0u);
    EXPECT_EQ(mesh.m_pVertexBuffer, nullptr);
    const struct {
        double at;
        float z;
    } cases[] = {{0.25, 0.5f}, {1.5, 3.0f}, {2.0, 0.0f}, {0.0, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        clock.Set(10 + c.at);
        bird->UpdateMeshAnimation();
        const auto [z, u] = DrawnVertex1(mesh);
        EXPECT_NEAR(z, c.z, 1e-5f);
        EXPECT_EQ(u, 1.0f); // the bytes after the normal stay
    }

    // A still object keeps its own vertices and buffers.
    auto still = MakeFlapping({7});
    EXPECT_TRUE(still->m_MeshFrames.empty());
    still->StartMeshAnimation(0, 1000, 0, 1.0f, -1, false);
    still->UpdateMeshAnimation();
    EXPECT_EQ(DrawnVertex1(*still->m_Meshes[0]).first, 7.0f);
    EXPECT_EQ(still->m_Meshes[0]->GetUsage(), 0u);
}

TEST(MeshAnimation, EventsFireWhenTheBlendPassesThem)
{
    ManualSceneClock clock;
    auto bird = MakeFlapping({0, 2});
    std::vector<float> fired;
    bird->m_MeshAnimationEvents.push_back(
        {0.5f, [&fired](DWORD value, Object*, float time) { fired.push_back(float(value) + time); }, 100});
    clock.Set(0);
    bird->StartMeshAnimation(0, 1000, 0, 1.0f, -1, false);
    for (double at : {0.25, 0.45, 0.75, 0.9})
        clock.Set(at), bird->UpdateMeshAnimation();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_NEAR(fired[0], 100.75f, 1e-4f);
}

class GeomObjectCloneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto wing = std::make_shared<Material>();
        wing->m_sName = "Wing";
        m_Scene.m_Materials["Wing"] = wing;
        m_pBird = MakeFlapping({0, 2}).release();
        m_pBird->m_Meshes[0]->SetMaterial(wing.get());
        m_pBird->m_dwZWrite = FALSE;
        ASSERT_TRUE(m_Scene.AddObject(m_pBird));
        m_pEye = MakeFlapping({0}, "Bird01_Eye").release();
        m_pBird->AddChild(m_pEye);
        ASSERT_TRUE(m_Scene.AddObject(m_pEye));
    }

    ManualSceneClock m_Clock;
    Scene m_Scene;
    GeomObject* m_pBird = nullptr;
    GeomObject* m_pEye = nullptr;
};

TEST_F(GeomObjectCloneTest, DeepCopyJoinsTheSceneWithItsOwnVerticesAndSuffixedMaterials)
{
    GeomObject* bat = m_pBird->Clone("_bat0", &m_Scene, nullptr, true, true, true);
    ASSERT_EQ(m_Scene.FindGeomObject("Bird01_bat0"), bat);
    EXPECT_EQ(bat->m_pParent, m_Scene.m_pRoot);
    EXPECT_EQ(bat->m_dwZWrite, DWORD(FALSE));
    EXPECT_EQ(bat->m_Parts.size(), 1u); // made when the scene queued it
    EXPECT_EQ(m_Scene.m_RenderQueue.size(), 4u);
    Mesh& mesh = *bat->m_Meshes[0];
    EXPECT_NE(mesh.m_pVertexData, m_pBird->m_Meshes[0]->m_pVertexData);
    EXPECT_EQ(mesh.m_pIndexData, m_pBird->m_Meshes[0]->m_pIndexData);
    EXPECT_EQ(mesh.GetRefCount(), 1);
    ASSERT_NE(m_Scene.FindMaterial("Wing_bat0"), nullptr);
    EXPECT_EQ(mesh.m_pMaterial, m_Scene.FindMaterial("Wing_bat0"));
    EXPECT_EQ(m_pBird->m_Meshes[0]->m_pMaterial, m_Scene.FindMaterial("Wing"));
    ASSERT_EQ(bat->m_MeshFrames.size(), 2u);
    EXPECT_EQ(bat->m_MeshFrames[1].Meshes[0], m_pBird->m_MeshFrames[1].Meshes[0]);
    EXPECT_EQ(bat->m_MeshFrames[1].Meshes[0]->GetRefCount(), 2);
    GeomObject* eye = m_Scene.FindGeomObject("Bird01_Eye_bat0");
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->m_pParent, bat);

    // The copy flaps on its own.
    m_Clock.Set(0);
    bat->StartMeshAnimation(0, 1000, 0, 1.0f, -1, false);
    m_Clock.Set(0.5);
    m_Scene.m_pRoot->Update();
    EXPECT_NEAR(mesh.GetPosition(1).z, 1.0f, 1e-5f);
    EXPECT_EQ(m_pBird->m_Meshes[0]->GetPosition(1).z, 0.0f);

    // A second copy under the same suffix shares the first one's material.
    GeomObject* again = m_pBird->Clone("_bat0", &m_Scene, m_pEye, true, true, false);
    EXPECT_EQ(again->m_pParent, m_pEye);
    EXPECT_EQ(again->m_Meshes[0]->m_pMaterial, m_Scene.FindMaterial("Wing_bat0"));
    EXPECT_EQ(m_Scene.m_Unnamed.size(), 1u); // its name was taken
}

TEST_F(GeomObjectCloneTest, LooseShallowCopyBelongsToTheCaller)
{
    const size_t children = m_Scene.m_pRoot->m_Children.size();
    std::unique_ptr<GeomObject> copy(m_pBird->Clone("_copy", nullptr, nullptr, false, false, true));
    EXPECT_EQ(copy->m_pParent, nullptr);
    EXPECT_EQ(m_Scene.m_pRoot->m_Children.size(), children);
    EXPECT_EQ(m_Scene.FindGeomObject("Bird01_copy"), nullptr);
    EXPECT_EQ(copy->m_Meshes[0]->m_pVertexData, m_pBird->m_Meshes[0]->m_pVertexData);
    EXPECT_EQ(copy->m_Meshes[0]->m_pMaterial, m_pBird->m_Meshes[0]->m_pMaterial);
    ASSERT_EQ(copy->m_Children.size(), 1u);
    std::unique_ptr<Object> eye(copy->m_Children[0]);
    EXPECT_EQ(eye->m_sName, "Bird01_Eye_copy");
    copy.reset();
    EXPECT_EQ(m_pBird->m_MeshFrames[1].Meshes[0]->GetRefCount(), 1);
}

TEST(GeomObjectPrepareMeshes, PlacesTheObjectAndTellsWhetherAMeshIsInView)
{
    CRecordingDevice device;
    RecordingDeviceScope scope(device);
    D3DXPLANE saved[6];
    std::copy(FrustumPlanes, FrustumPlanes + 6, saved);
    std::fill(FrustumPlanes, FrustumPlanes + 6, D3DXPLANE(1, 0, 0, 0)); // x > 0 is in view
    auto quad = MakeFlapping({0}, "Quad");
    const struct {
        float x;
        bool inside;
    } cases[] = {{5, true}, {-5, false}, {-0.5f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        quad->m_mWorld = Translation(c.x, 0, 0);
        device.ClearCalls();
        EXPECT_EQ(quad->PrepareMeshes(), c.inside);
        ExpectMatrixNear(*static_cast<D3DXMATRIX*>(CDeviceStateManager::Instance()->GetTransform(D3DTS_WORLD)),
                         quad->m_mWorld);
        EXPECT_EQ(device.Count("XFORM"), 1u);
    }
    std::copy(saved, saved + 6, FrustumPlanes);
}

} // namespace

namespace {

TEST(LightReachesBox, ComparesTheRangeWithTheDistanceToTheBox)
{
    const D3DXVECTOR3 lo(-1, -1, -1), hi(1, 1, 1);
    D3DXMATRIX scaled;
    D3DXMatrixScaling(&scaled, 2, 2, 2);
    const struct {
        const char* name;
        D3DXMATRIX world;
        D3DXVECTOR3 light;
        float range;
        bool reaches;
    } cases[] = {
        {"inside the box", Identity(), {0, 0, 0}, 0, true},
        {"exactly at the range", Identity(), {4, 0, 0}, 3, true},
        {"short of the box", Identity(), {4, 0, 0}, 2.9f, false},
        {"moved box", Translation(10, 0, 0), {4, 0, 0}, 5, true},
        {"range shrinks in a scaled object's space", scaled, {6, 0, 0}, 3.9f, false},
        {"corner distance", Identity(), {2, 2, 1}, 1.42f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LightReachesBox(lo, hi, c.range, c.world, c.light), c.reaches);
    }
}

} // namespace

namespace {

// Keeps the light states of the scene's render-device state at each draw.
class LightSnapshotDevice : public CRecordingDevice {
public:
    explicit LightSnapshotDevice(const FakeDeviceState& lights)
        : m_Lights(lights)
    {
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                                 UINT startIndex, UINT primitiveCount) override
    {
        m_Snapshots.push_back(m_Lights.m_Enabled);
        return CRecordingDevice::DrawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex,
                                                      primitiveCount);
    }
    const FakeDeviceState& m_Lights;
    std::vector<std::array<bool, 8>> m_Snapshots;
};

TEST(GeomObjectLights, ExcludingAndOutOfRangeLightsAreOffOnlyWhileTheObjectDraws)
{
    FakeDeviceState device;
    LightSnapshotDevice drawing(device);
    RecordingDeviceScope scope(drawing);
    SetSceneDeviceState(&device);
    D3DXPLANE saved[6];
    std::memcpy(saved, FrustumPlanes, sizeof(saved));
    for (D3DXPLANE& plane : FrustumPlanes)
        plane = D3DXPLANE(0, 0, 0, 1);

    auto makeLight = [](const char* name, ScenePack::Light::Type type, float x, float range, int index) {
        ScenePack::Light pack;
        *pack.mutable_object() = MakeProperties(name, {{0, Translation(x, 0, 0)}});
        pack.set_type(type);
        pack.set_range(range);
        auto light = std::make_unique<Light>(pack);
        light->m_bEnabled = true;
        light->m_nIndex = index;
        light->UpdateTransform(Identity());
        return light;
    };
    auto near = makeLight("Lamp", ScenePack::Light::POINT, 2, 5, 0);
    auto far = makeLight("Far", ScenePack::Light::POINT, 100, 5, 1);
    auto moon = makeLight("Moon", ScenePack::Light::DIRECTIONAL, 100, 0, 2);
    auto banned = makeLight("Banned", ScenePack::Light::POINT, 0, 50, 3);
    const std::vector<Light*> applied = {near.get(), far.get(), moon.get(), banned.get()};
    for (int i = 0; i < 4; ++i)
        device.m_Enabled[i] = true;
    GeomObject::AppliedLights = &applied;

    ScenePack::GeomObject pack;
    *pack.mutable_object() = MakeProperties("Rock", {{0, Identity()}});
    *pack.add_meshframe()->add_mesh() = MakeQuadMesh();
    GeomObject rock(pack, false);
    rock.UpdateTransform(Identity());
    rock.m_ExcludingLights.push_back(banned.get());

    EXPECT_TRUE(rock.RenderMesh(0));
    ASSERT_EQ(drawing.m_Snapshots.size(), 1u);
    const std::array<bool, 8>& during = drawing.m_Snapshots[0];
    EXPECT_TRUE(during[0]); // in range
    EXPECT_FALSE(during[1]); // out of range
    EXPECT_TRUE(during[2]); // directional: no range to test
    EXPECT_FALSE(during[3]); // excludes the rock
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(device.m_Enabled[i]) << i;

    // While a material has no technique yet, no light is judged by range.
    Material unchosen;
    rock.m_Meshes[0]->m_pMaterial = &unchosen;
    device.m_Calls.clear();
    EXPECT_TRUE(rock.RenderMesh(0));
    EXPECT_EQ(device.m_Calls, (std::vector<std::string>{"Off 3", "On 3"}));
    rock.m_Meshes[0]->m_pMaterial = nullptr;

    GeomObject::AppliedLights = nullptr;
    SetSceneDeviceState(nullptr);
    std::memcpy(FrustumPlanes, saved, sizeof(saved));
}

} // namespace

namespace {

TEST(GeomObjectRenderStates, OverridesHoldOnlyWhileTheObjectDraws)
{
    CRecordingDevice device;
    RecordingDeviceScope scope(device);
    D3DXPLANE saved[6];
    std::memcpy(saved, FrustumPlanes, sizeof(saved));
    for (D3DXPLANE& plane : FrustumPlanes)
        plane = D3DXPLANE(0, 0, 0, 1);

    ScenePack::GeomObject pack;
    *pack.mutable_object() = MakeProperties("Halo", {{0, Identity()}});
    *pack.add_meshframe()->add_mesh() = MakeQuadMesh();
    GeomObject halo(pack, false);
    halo.UpdateTransform(Identity());
    halo.m_dwZWrite = FALSE;
    halo.m_bAmbientOverride = true;
    halo.m_dwAmbient = 0xFF101010;
    halo.m_SrcBlend = {true, D3DBLEND_ONE};
    halo.m_DestBlend = {true, D3DBLEND_ONE};
    halo.m_FogColor = {true, 0};
    halo.m_AlphaBlend = {true, TRUE};
    halo.m_DepthBias = {false, 7}; // switched off: not applied
    halo.m_CustomRenderStates = {{D3DRS_STENCILREF, 3}, {D3DRS_STENCILENABLE, TRUE}};
    halo.m_Meshes[0]->m_dwCullModeOverride = D3DCULL_CW;

    EXPECT_TRUE(halo.RenderMesh(0));
    const auto draw = std::find(device.m_Calls.begin(), device.m_Calls.end(), "DRAW 4 0 2");
    ASSERT_NE(draw, device.m_Calls.end());
    std::vector<std::string> before, after;
    for (auto it = device.m_Calls.begin(); it != device.m_Calls.end(); ++it)
        if (it->rfind("RS ", 0) == 0)
            (it < draw ? before : after).push_back(*it);
    // Named states in their order (a value the cache already holds is not
    // sent), then custom ones by number, the mesh's cull mode last.
    EXPECT_EQ(before, (std::vector<std::string>{"RS 14=0", "RS 139=4279242768", "RS 20=2", "RS 27=1", "RS 52=1",
                                                "RS 57=3", "RS 22=2"}));
    // Afterwards each is back at the value it had.
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after,
              (std::vector<std::string>{"RS 139=0", "RS 14=1", "RS 20=1", "RS 22=3", "RS 27=0", "RS 52=0", "RS 57=0"}));
    std::memcpy(FrustumPlanes, saved, sizeof(saved));
}

} // namespace
