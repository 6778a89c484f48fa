// The object tree: transforms as row vectors (world = local * parent world),
// parenting, static objects, modifiers, billboards and metadata.
#include "SceneTestSupport.h"

#include "Scene/Camera.h"
#include "Scene/ObjectModifier.h"
#include "Utils/Log.h"

namespace {

const float kHalfTurn = D3DX_PI / 2;

TEST(Object, WorldIsLocalTimesParentWorld)
{
    Object root("SceneRoot"), parent("Parent"), child("Child");
    root.AddChild(&parent);
    parent.AddChild(&child);
    parent.SetLocalMatrix(RotationZ(kHalfTurn) * Translation(10, 0, 0));
    child.SetLocalMatrix(Translation(1, 0, 5));
    root.Update();
    // The child's (1, 0, 5) turns a quarter about z to (0, 1, 5) and moves by (10, 0, 0).
    EXPECT_NEAR(child.GetPosition()->x, 10, 1e-5f);
    EXPECT_NEAR(child.GetPosition()->y, 1, 1e-5f);
    EXPECT_NEAR(child.GetPosition()->z, 5, 1e-5f);
    ExpectMatrixNear(child.m_mWorld, child.m_mLocal * parent.m_mWorld);
    EXPECT_EQ(child.GetLocalPosition()->x, 1);
}

TEST(Object, ParentingMovesChildrenBetweenParents)
{
    Object a("A"), b("B"), child("Child");
    a.AddChild(&child);
    EXPECT_TRUE(a.m_bHasChildren);
    EXPECT_EQ(child.m_sParentName, "A");

    b.AddChild(&child);
    EXPECT_TRUE(a.m_Children.empty());
    EXPECT_FALSE(a.m_bHasChildren);
    EXPECT_EQ(child.m_pParent, &b);
    EXPECT_EQ(child.m_sParentName, "B");

    Object stranger("Stranger");
    b.RemoveChild(&stranger);
    EXPECT_EQ(b.m_Children.size(), 1u);
    b.RemoveChild(&child);
    EXPECT_FALSE(b.m_bHasChildren);
    EXPECT_EQ(child.m_pParent, &b); // the child keeps its parent pointer and name
}

TEST(Object, StaticObjectKeepsItsWorldWhileItsParentMoves)
{
    Object root("SceneRoot"), parent("Parent"), child("Child");
    root.AddChild(&parent);
    parent.AddChild(&child);
    root.Update();
    child.m_bStatic = true;
    parent.SetLocalMatrix(Translation(0, 0, 7));
    root.Update();
    EXPECT_EQ(child.GetPosition()->z, 0);

    // Setting a static object's local transform wakes it and its children.
    Object grandchild("Grandchild");
    child.AddChild(&grandchild);
    grandchild.m_bStatic = true;
    child.SetLocalMatrix(Translation(1, 0, 0));
    EXPECT_FALSE(child.m_bStatic);
    EXPECT_FALSE(grandchild.m_bStatic);
    root.Update();
    EXPECT_EQ(child.GetPosition()->z, 7);
    EXPECT_EQ(grandchild.GetPosition()->x, 1);
}

class RecordingModifier : public ObjectModifier {
public:
    explicit RecordingModifier(std::vector<std::string>* log, float lift = 0)
        : m_pLog(log)
        , m_fLift(lift)
    {
    }
    void Apply(Object* object) override
    {
        m_pLog->push_back(object->m_sName + " at z " + std::to_string(int(object->m_mWorld._43)));
        object->m_mWorld._43 += m_fLift;
    }
    std::vector<std::string>* m_pLog;
    float m_fLift;
};

TEST(Object, ModifiersRunAfterTheWorldIsFormedAndBeforeTheChildren)
{
    std::vector<std::string> log;
    Object root("SceneRoot"), parent("Parent"), child("Child");
    root.AddChild(&parent);
    parent.AddChild(&child);
    parent.SetLocalMatrix(Translation(0, 0, 2));
    RecordingModifier lift(&log, 100), watch(&log);
    parent.m_Modifiers.push_back(&lift);
    child.m_PendingModifiers.push_back(&watch);

    root.Update();
    // The parent's lift reaches the child in the same frame; the pending one joins afterwards.
    EXPECT_EQ(log, std::vector<std::string>{"Parent at z 2"});
    EXPECT_EQ(child.GetPosition()->z, 102);
    EXPECT_EQ(child.m_Modifiers.size(), 1u);
    EXPECT_TRUE(child.m_PendingModifiers.empty());

    log.clear();
    root.Update();
    EXPECT_EQ(log, (std::vector<std::string>{"Parent at z 2", "Child at z 102"}));
}

TEST(Object, BuiltFromPackTakesNamesFlagsAndFirstKeyFrame)
{
    ScenePack::ObjectProperties properties =
        MakeProperties("bb3_Fern", {{0, Translation(1, 2, 3)}, {33, Translation(4, 5, 6)}});
    properties.set_parentname("Rocks");
    properties.set_metadata(R"({"sway": 0.5})");
    Object fern(properties);
    EXPECT_EQ(fern.m_sParentName, "Rocks");
    EXPECT_TRUE(fern.m_bBillboard);
    EXPECT_TRUE(fern.m_bUprightPlane);
    EXPECT_TRUE(fern.m_bCameraFacing);
    EXPECT_FLOAT_EQ(fern.m_fFrameDuration, 1.0f / 30);
    ExpectMatrixNear(fern.m_mLocal, Translation(1, 2, 3));
    EXPECT_EQ(fern.m_Metadata["sway"], 0.5);
    EXPECT_EQ(fern.GetType(), Object::TYPE_OBJECT);

    Object named("Free");
    EXPECT_FALSE(named.m_bCameraFacing);
    EXPECT_EQ(named.m_fFrameDuration, 0);
    EXPECT_TRUE(named.m_Metadata.is_null());
}

TEST(Object, MalformedMetadataIsLoggedAndReadAsEmpty)
{
    ScenePack::ObjectProperties properties = MakeProperties("Broken", {{0, Identity()}});
    properties.set_metadata("{\"unterminated\": ");
    size_t mark = MainLog.GetText().size();
    std::unique_ptr<Object> object;
    ASSERT_NO_THROW(object = std::make_unique<Object>(properties));
    EXPECT_TRUE(object->m_Metadata.is_null());
    EXPECT_NE(MainLog.GetText().find("Object Broken: metadata is not valid JSON", mark), std::string::npos);
}

TEST(Object, CopyJoinsTheSourceParentAndSharesKeyFrames)
{
    Object parent("Parent");
    Object source(MakeProperties("Source", {{0, Identity()}, {33, Translation(1, 0, 0)}}));
    parent.AddChild(&source);
    Object child("Child");
    source.AddChild(&child);
    Object copy(source, "Copy");
    EXPECT_EQ(copy.m_sName, "Copy");
    EXPECT_EQ(copy.m_pParent, &parent);
    EXPECT_EQ(parent.m_Children.size(), 2u);
    EXPECT_TRUE(copy.m_Children.empty());
    EXPECT_EQ(copy.m_pKeyFrames, source.m_pKeyFrames);
}

TEST(Object, DecomposeSplitsScaleRotationAndTranslation)
{
    D3DXMATRIX scaling;
    D3DXMatrixScaling(&scaling, 2, 3, 4);
    // Scale read from the lengths of the columns: a scaling applied after the turn.
    D3DXMATRIX m = RotationZ(0.7f) * scaling * Translation(5, 6, 7);
    D3DXMATRIX scale, rotation, translation;
    DecomposeMatrix(m, &scale, &rotation, &translation);
    ExpectMatrixNear(scale, scaling);
    ExpectMatrixNear(rotation, RotationZ(0.7f));
    ExpectMatrixNear(translation, Translation(5, 6, 7));
}

// A camera at a given place looking along +y (its local -z turned to +y),
// pitched down by the given angle.
std::unique_ptr<Camera> MakeCamera(const D3DXVECTOR3& eye, float pitchDown = 0)
{
    ScenePack::Camera pack;
    D3DXMATRIX projection, lookForward;
    D3DXMatrixPerspectiveFovLH(&projection, 1, 1.5f, 1, 1000);
    PackWriter::SetMatrix(pack.mutable_projectionmatrix(), projection);
    D3DXMatrixRotationX(&lookForward, kHalfTurn - pitchDown);
    *pack.mutable_object() = MakeProperties("Eye", {{0, lookForward * Translation(eye.x, eye.y, eye.z)}});
    auto camera = std::make_unique<Camera>(pack);
    camera->UpdateTransform(Identity());
    camera->UpdateViewMatrix();
    return camera;
}

class Billboard : public testing::Test {
protected:
    void SetUp() override
    {
        m_pCamera = MakeCamera(D3DXVECTOR3(0, -10, 0));
        Object::BillboardCamera = m_pCamera.get();
    }
    void TearDown() override { Object::BillboardCamera = nullptr; }

    // The object's world transform after one update under the root.
    D3DXMATRIX Place(Object& object, const D3DXMATRIX& local)
    {
        m_Root.AddChild(&object);
        object.SetLocalMatrix(local);
        m_Root.Update();
        return object.m_mWorld;
    }

    Object m_Root{"SceneRoot"};
    std::unique_ptr<Camera> m_pCamera;
};

TEST_F(Billboard, CameraFacingTurnsAboutItsOwnZToPointYAtTheCamera)
{
    Object sign(MakeProperties("bb_Sign", {{0, Identity()}}));
    sign.m_bBillboard = true; // the scene sets it for "bb_" names
    D3DXMATRIX tilt;
    D3DXMatrixRotationX(&tilt, 0.3f);
    D3DXMATRIX world = Place(sign, tilt * Translation(10, 0, 0));
    // The camera at (0, -10, 0) seen from (10, 0, 0): the object's y axis turns
    // towards it within the tilted plane, and the tilt (its own z axis) stays.
    D3DXVECTOR3 y(world._21, world._22, world._23), z(world._31, world._32, world._33),
        zBefore(tilt._31, tilt._32, tilt._33);
    // The direction to the camera, (-10, -10, 0), projected into the tilted plane.
    D3DXVECTOR3 towards(-1, -std::cos(0.3f) * std::cos(0.3f), -std::cos(0.3f) * std::sin(0.3f));
    D3DXVec3Normalize(&towards, &towards);
    EXPECT_NEAR(D3DXVec3Dot(&y, &towards), 1, 1e-4f);
    EXPECT_NEAR(D3DXVec3Dot(&z, &zBefore), 1, 1e-5f);
    EXPECT_NEAR(world._41, 10, 1e-5f);
}

TEST_F(Billboard, FullyFacingDropsRotationButKeepsScaleAndPosition)
{
    Object sprite(MakeProperties("bb2_Sprite", {{0, Identity()}}));
    sprite.m_bBillboard = true;
    sprite.m_bCameraFacing = false;
    D3DXMATRIX scaling;
    D3DXMatrixScaling(&scaling, 2, 2, 2);
    D3DXMATRIX world = Place(sprite, scaling * RotationZ(1.0f) * Translation(0, 10, 0));
    // Straight ahead of the camera: a half turn points y back at it, z follows
    // the camera's up, each axis keeps its scale of 2.
    ExpectMatrixNear(world, D3DXMATRIX(-2, 0, 0, 0, 0, -2, 0, 0, 0, 0, 2, 0, 0, 10, 0, 1));
}

TEST_F(Billboard, UprightPlaneTurnsAboutZToFaceAPitchedCamera)
{
    m_pCamera = MakeCamera(D3DXVECTOR3(0, -10, 0), 0.3f);
    Object::BillboardCamera = m_pCamera.get();
    Object fern(MakeProperties("bb3_Fern", {{0, Identity()}}));
    // The camera's up leans forward (+y); the fern's y turns to -y, back at the camera, and stays upright.
    ExpectMatrixNear(Place(fern, Translation(5, 20, 0)), D3DXMATRIX(-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 5, 20, 0, 1));

    // A level camera gives no horizontal direction: the fern is left as it stands.
    m_pCamera = MakeCamera(D3DXVECTOR3(0, -10, 0));
    Object::BillboardCamera = m_pCamera.get();
    ExpectMatrixNear(Place(fern, Translation(5, 20, 0)), Translation(5, 20, 0));
}

TEST_F(Billboard, WithoutCameraNothingTurns)
{
    Object::BillboardCamera = nullptr;
    Object sign(MakeProperties("bb3_Sign", {{0, Identity()}}));
    ExpectMatrixNear(Place(sign, RotationZ(0.4f)), RotationZ(0.4f));
}

} // namespace
