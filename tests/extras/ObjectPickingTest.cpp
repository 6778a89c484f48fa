// Picking with the mouse: the nearest object in front of the camera first,
// cycling through stacked objects at one point, restarting at a new point,
// deselecting, hiding, and the picked object's description.
#include "MeshTestSupport.h"
#include "PickingTestSupport.h"
#include "SceneTestSupport.h"

#include "ObjectInformationText.h"

#include "Graphics/DebugInfo.h"
#include "Graphics/Material.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/ObjectInformation.h"

#include <list>
#include <memory>

namespace {

// A 2 x 2 quad across the view at depth z.
std::unique_ptr<GeomObject> Quad(const std::string& name, float z)
{
    ScenePack::GeomObject pack;
    *pack.mutable_object() = MakeProperties(name, {{0, Identity()}});
    // One mesh frame at time 0 carries the object's only mesh.
    auto* frame = pack.add_meshframe();
    frame->set_time(0);
    *frame->add_mesh() = MakeQuadMesh(-1, -1, 2, z);
    auto object = std::make_unique<GeomObject>(pack, false);
    // With an identity world matrix, the depth given to the mesh is the depth in the world.
    D3DXMatrixIdentity(&object->m_mWorld);
    return object;
}

// The debug overlay's info lines, where the description goes.
std::vector<std::string> InfoLines()
{
    // The lines are copied into a vector, so they can be indexed and stay valid after the overlay
    // is cleared.
    const std::list<std::string>& lines = CDebugInfo::GetInstance()->m_InfoLines;
    return {lines.begin(), lines.end()};
}

// Gives each test a camera at the origin and a 100 x 100 viewport, so that pixel (50, 50) looks
// straight along +z. The tests never hand their quads to the registry; creating one is enough for
// a click to find it.
class ObjectPickingTest : public testing::Test {
protected:
    ObjectPickingTest()
    {
        ScenePack::Camera pack;
        D3DXMATRIX projection;
        // With a 90 degree view and aspect 1, the visible half width equals the depth. A quad
        // reaching from -1 to 1 covers pixels 40 to 60 at depth 5, but only 47.5 to 52.5 at depth
        // 20.
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1.0f, 1.0f, 100.0f);
        PackWriter::SetMatrix(pack.mutable_projectionmatrix(), projection);
        *pack.mutable_object() = MakeProperties("Eye", {{0, Identity()}});
        m_pCamera = std::make_unique<Camera>(pack);
        // At the origin looking along +z with y up.
        D3DXMatrixIdentity(&m_pCamera->m_mView);
        m_pCamera->m_mProjection = projection;
        Camera::CurrentCamera = m_pCamera.get();
        m_Registry.m_Viewport = D3DVIEWPORT9{0, 0, 100, 100, 0.0f, 1.0f};
    }
    ~ObjectPickingTest() override
    {
        // The static pointer does not own the camera. It is cleared here because m_pCamera is
        // destroyed right after this body.
        Camera::CurrentCamera = nullptr;
        // The registry outlives the fixture, so the pick and the cycle have to be dropped or they
        // would carry over into the next test.
        ForgetPicking(m_Registry);
    }

    std::unique_ptr<Camera> m_pCamera;
    CObjectInformationRegistry& m_Registry = *GetObjectInformationRegistry();
};

TEST_F(ObjectPickingTest, HitTestMeasuresFromTheCameraAndKnowsBehind)
{
    auto front = Quad("Front", 5), behind = Quad("Behind", -5);
    float distance = 0;
    ASSERT_TRUE(front->HitTest(50, 50, &distance));
    EXPECT_NEAR(distance, 5.0f, 1e-3f);
    EXPECT_FALSE(behind->HitTest(50, 50, &distance)) << "a ray does not pick behind its origin";
    // Pixel 5 lies at -0.9 of the half width, which at depth 5 is x = -4.5, far outside the quad's
    // edge at -1.
    EXPECT_FALSE(front->HitTest(5, 5, &distance)) << "the corner of the view misses the quad";
    // A pack without mesh frames gives an object with nothing to hit, and the test must simply say
    // no.
    ScenePack::GeomObject empty;
    *empty.mutable_object() = MakeProperties("Empty", {{0, Identity()}});
    GeomObject none(empty, false);
    EXPECT_FALSE(none.HitTest(50, 50, &distance));
}

TEST_F(ObjectPickingTest, RayPickTakesTheNearestTriangleInFront)
{
    auto object = Quad("Stack", 5);
    D3DXVECTOR3 point;
    // A quad has two triangles, so 99 cannot come from a hit and shows whether the output was
    // written.
    uint32_t triangle = 99;
    // The origin's x and y lie inside the triangle (-1, -1), (1, -1), (1, 1) and off its edges, so
    // just one triangle can be hit.
    const D3DXVECTOR3 origin(0.5f, -0.5f, 0), forwards(0, 0, 1), backwards(0, 0, -1);
    ASSERT_TRUE(object->m_Meshes[0]->IntersectRay(&point, &triangle, origin, forwards, Identity()));
    EXPECT_NEAR(point.z, 5.0f, 1e-5f);
    EXPECT_EQ(triangle, 0u);
    triangle = 99;
    EXPECT_FALSE(object->m_Meshes[0]->IntersectRay(&point, &triangle, origin, backwards, Identity()));
    EXPECT_EQ(triangle, 99u) << "outputs untouched without a hit";
    // The plain triangle test still reports a triangle behind along the line.
    EXPECT_TRUE(IntersectRayTriangle(&point, D3DXVECTOR3(-1, -1, 5), D3DXVECTOR3(1, -1, 5), D3DXVECTOR3(1, 1, 5),
                                     origin, backwards));
    // Going from z = 0 to z = 5 along -z takes a distance of -5. The triangle test accepts that,
    // so the mesh test above must reject negative distances on its own.
    EXPECT_NEAR(point.z, 5.0f, 1e-5f);
}

TEST_F(ObjectPickingTest, ClicksCycleThroughStackedObjectsNearToFar)
{
    // The quads are created out of depth order, so the order of the picks can come only from their
    // distance.
    auto far = Quad("Far", 20), near = Quad("Near", 5), middle = Quad("Middle", 10), behind = Quad("Behind", -3);
    std::vector<std::string> picked;
    // Three quads lie in front of the camera, so the fourth click wraps round to the nearest. The
    // one behind is never picked.
    for (int click = 0; click < 4; ++click) {
        m_Registry.OnClick(0, 50, 50);
        picked.push_back(m_Registry.m_pSelected ? m_Registry.m_pSelected->m_sName : "-");
    }
    EXPECT_EQ(picked, (std::vector<std::string>{"Near", "Middle", "Far", "Near"}));
    EXPECT_EQ(near->m_iDebugBits, GeomObject::DEBUG_ALL);
    EXPECT_EQ(far->m_iDebugBits, 0) << "the previous pick's debug display is cleared";

    // This fifth click at the old point moves on to Middle. One pixel further all three quads are
    // still under the mouse, and without a restart the next pick would be Far.
    m_Registry.OnClick(0, 50, 50);
    m_Registry.OnClick(0, 51, 50);
    EXPECT_EQ(m_Registry.m_pSelected, near.get()) << "a new point restarts from the nearest";
}

TEST_F(ObjectPickingTest, ClickingTheOnlyObjectAgainDeselectsIt)
{
    auto only = Quad("Only", 5);
    m_Registry.OnClick(0, 50, 50);
    EXPECT_EQ(m_Registry.m_pSelected, only.get());
    // With a single object under the point there is no next one to move to, so the repeated click
    // ends the selection and clears the debug bits.
    m_Registry.OnClick(0, 50, 50);
    EXPECT_EQ(m_Registry.m_pSelected, nullptr);
    EXPECT_EQ(only->m_iDebugBits, 0);
    m_Registry.OnClick(0, 10, 10);
    EXPECT_EQ(m_Registry.m_pSelected, nullptr) << "nothing under the point changes nothing";
}

TEST_F(ObjectPickingTest, DestroyingThePickedObjectClearsThePick)
{
    auto only = Quad("Only", 5);
    m_Registry.OnClick(0, 50, 50);
    ASSERT_EQ(m_Registry.m_pSelected, only.get());
    // Destroying the object must also clear the registry's pointer to it, or the next click would
    // use a dead object.
    only.reset();
    EXPECT_EQ(m_Registry.m_pSelected, nullptr);
    m_Registry.OnClick(1, 0, 0); // nothing left to toggle
}

TEST_F(ObjectPickingTest, RightClickTogglesThePickedObjectAndItsChildren)
{
    // The child lies behind the parent, so the first click picks the parent.
    auto parent = Quad("Parent", 5), child = Quad("Child", 30);
    parent->AddChild(child.get());
    m_Registry.OnClick(0, 50, 50);
    ASSERT_EQ(m_Registry.m_pSelected, parent.get());
    // Button 1 acts on the picked object wherever the mouse is: pixel (0, 0) misses both quads.
    m_Registry.OnClick(1, 0, 0);
    EXPECT_FALSE(parent->IsVisible());
    EXPECT_FALSE(child->IsVisible());
    m_Registry.OnClick(1, 0, 0);
    EXPECT_TRUE(child->IsVisible());
}

TEST_F(ObjectPickingTest, DescriptionListsTheObjectItsMeshesAndMaterial)
{
    auto parent = Quad("Rocks", 40), object = Quad("Boulder", 5);
    parent->AddChild(object.get());
    // The parent link is set by hand because the description names the parent.
    object->m_pParent = parent.get();
    Material stone;
    stone.m_sName = "Stone";
    stone.m_D3DMaterial.Specular = {0.5f, 0.25f, 0, 1};
    stone.m_Metadata = nlohmann::json{{"kind", "granite"}};
    m_Registry.OnClick(0, 50, 50);
    m_Registry.SetCamera(m_pCamera.get());
    const std::vector<std::string> before = InfoLines();
    // Picking alone writes nothing to the overlay; the text appears only when it is built.
    EXPECT_TRUE(before.empty());
    m_Registry.BuildInfoText();
    std::vector<std::string> lines = InfoLines();
    const std::vector<std::string> plain = {"   format: S: POSITION NORMAL TEXCOORD0(2) \n", "   metadata: ]"};
    // Six lines describe the object and three its mesh.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "Object: Boulder");
    EXPECT_EQ(lines[1], "Position: 0.000000, 0.000000, 0.000000");
    // The distance is taken from the object's position and not from its vertices. The quad is
    // drawn at depth 5, but the object itself sits at the origin, as the camera does.
    EXPECT_EQ(lines[3], "Distance from camera: 0.000000");
    EXPECT_EQ(lines[4], "Parent: Rocks");
    EXPECT_EQ(lines[5], "Visible: true");
    EXPECT_EQ(lines[6], "Mesh 0: [faces: 2   vertices: 4");
    EXPECT_EQ(lines[7], plain[0]);
    EXPECT_EQ(lines[8], plain[1]) << "a mesh without material ends with a lone bracket";

    // The material is set directly on the mesh, bypassing SetMaterial.
    object->m_Meshes[0]->m_pMaterial = &stone;
    stone.m_Effect.m_Slots[0].present = true;
    stone.m_Effect.m_Slots[7].present = true;
    // The lines of the first build are removed so that the count below is that of the second
    // alone.
    CDebugInfo::GetInstance()->Clear();
    m_Registry.BuildInfoText();
    lines = InfoLines();
    // With a material the mesh takes five lines instead of three, so 9 becomes 11.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[6], "Mesh 0: [faces: 2   vertices: 4   material: Stone   maps: DDa");
    EXPECT_EQ(lines[7], "   effect: ");
    // Only the specular colour was set above; the ones are the values a new Material starts with.
    EXPECT_EQ(lines[9], "   material props: (D 1.00 1.00 1.00 1.00, A 1.00 1.00 1.00 1.00, S 0.50 0.25 0.00 1.00)");
    EXPECT_EQ(lines[10], "   metadata: {\"kind\":\"granite\"}]");
    // The material is declared after the object and is destroyed before it, so the mesh must let
    // go of it here.
    object->m_Meshes[0]->m_pMaterial = nullptr;
    // The overlay is shared by the program, and this test itself expects to find it empty at the
    // start.
    CDebugInfo::GetInstance()->Clear();
}

TEST_F(ObjectPickingTest, GeometryHelpers)
{
    const D3DXVECTOR3 lo(0, 0, 0), hi(1, 1, 1);
    EXPECT_FALSE(RayHitsBox(D3DXVECTOR3(-5, 2, 0.5f), D3DXVECTOR3(1, 0, 0), lo, hi));
    EXPECT_TRUE(RayHitsBox(D3DXVECTOR3(-5, 0.5f, 0.5f), D3DXVECTOR3(1, 0, 0), lo, hi));
    // A ray that starts inside the box hits it whatever its direction.
    EXPECT_TRUE(RayHitsBox(D3DXVECTOR3(0.5f, 0.5f, 0.5f), D3DXVECTOR3(0, 0, -1), lo, hi));
    // The line passes through the box, but only behind the origin, so the ray misses.
    EXPECT_FALSE(RayHitsBox(D3DXVECTOR3(-5, 0.5f, 0.5f), D3DXVECTOR3(-1, 0, 0), lo, hi));
    float yaw = 0, pitch = 0;
    // The pitch output may be null. Yaw is measured from +x, so -x gives half a turn.
    DirectionToAngles(D3DXVECTOR3(-1, 0, 0), &yaw, nullptr);
    EXPECT_FLOAT_EQ(yaw, D3DX_PI);
    DirectionToAngles(D3DXVECTOR3(0, 0, 1), &yaw, &pitch);
    EXPECT_FLOAT_EQ(pitch, -D3DX_PI / 2);
    // Yaw still held pi from the call before, so the zero was really written.
    EXPECT_EQ(yaw, 0.0f) << "no heading straight up";
    // Each channel is rounded to two decimals: 0.126 becomes 0.13.
    EXPECT_EQ(FormatColor(0.126f, 1, 0, 0.5f), "0.13 1.00 0.00 0.50");
}

} // namespace
