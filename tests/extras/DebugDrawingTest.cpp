// The debug drawings on a headless device: a mesh's own display (wireframe
// and normal lines), a geometry object's debug bits, the octree's boxes and
// counts, the triangle tree, bone boxes, a texture placed by tunables, and a
// picture of a picked object with its description on the overlay.
#include "MeshTestSupport.h"
#include "OverlayTestDevice.h"
#include "PickingTestSupport.h"
#include "SceneTestSupport.h"
#include "TempFolder.h"
#include "WorkingFolder.h"

#include "EngineUtilities.h"
#include "MeshExtras.h"
#include "OctreeBuilder.h"
#include "SceneExtras.h"
#include "TriangleTree.h"

#include "Graphics/DebugInfo.h"
#include "Graphics/Material.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/ObjectInformation.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"
#include "Utils/TuningControl/TuningControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>

namespace {

using overlaytest::Frame;

// A square pyramid on the z = 0 plane, each face with its own normal.
ScenePack::Mesh MakePyramidMesh(float half, float height)
{
    const D3DXVECTOR3 apex(0, 0, height);
    const D3DXVECTOR3 base[4] = {D3DXVECTOR3(-half, -half, 0), D3DXVECTOR3(half, -half, 0), D3DXVECTOR3(half, half, 0),
                                 D3DXVECTOR3(-half, half, 0)};
    std::vector<PlainVertex> vertices;
    std::vector<uint16_t> indices;
    auto face = [&](const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) {
        D3DXVECTOR3 n, ab = b - a, ac = c - a;
        D3DXVec3Cross(&n, &ac, &ab);
        D3DXVec3Normalize(&n, &n);
        for (const D3DXVECTOR3* p : {&a, &b, &c}) {
            indices.push_back(uint16_t(vertices.size()));
            vertices.push_back({p->x, p->y, p->z, n.x, n.y, n.z, 0, 0});
        }
    };
    for (int i = 0; i < 4; ++i)
        face(base[i], apex, base[(i + 1) % 4]);
    face(base[0], base[1], base[2]);
    face(base[0], base[2], base[3]);
    return MakePackMesh(vertices, indices);
}

std::unique_ptr<GeomObject> MakeObject(const std::string& name, const ScenePack::Mesh& mesh, const D3DXMATRIX& world)
{
    ScenePack::GeomObject pack;
    *pack.mutable_object() = MakeProperties(name, {{0, Identity()}});
    auto* frame = pack.add_meshframe();
    frame->set_time(0);
    *frame->add_mesh() = mesh;
    auto object = std::make_unique<GeomObject>(pack, false);
    object->m_mWorld = world;
    return object;
}

// The debug line i as its two ends and colour.
struct Line {
    D3DXVECTOR3 from, to;
    D3DCOLOR color;
};
Line LineAt(const CDebugInfo& debug, uint32_t i)
{
    CDebugInfo::DebugVertex ends[2];
    std::memcpy(ends, debug.m_Lines.GetVertexData() + 2 * i * sizeof(CDebugInfo::DebugVertex), sizeof(ends));
    return {D3DXVECTOR3(ends[0].x, ends[0].y, ends[0].z), D3DXVECTOR3(ends[1].x, ends[1].y, ends[1].z), ends[0].color};
}

int CountPixels(const Frame& frame, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                bool (*match)(const FirstPicture::Rgb&))
{
    int count = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            count += match(FirstPicture::ToRgb(frame.At(x, y))) ? 1 : 0;
    return count;
}

bool IsRed(const FirstPicture::Rgb& c) { return c.r > 200 && c.g < 60 && c.b < 60; }
bool IsWhite(const FirstPicture::Rgb& c) { return c.r > 200 && c.g > 200 && c.b > 200; }

class DebugDrawingTest : public overlaytest::OverlayDeviceTest {
protected:
    static constexpr UINT kFrameWidth = 512, kFrameHeight = 400;
    UINT Width() const override { return kFrameWidth; }
    UINT Height() const override { return kFrameHeight; }

    void SetUp() override
    {
        OverlayDeviceTest::SetUp();
        {
            // The overlay and the picking registry read their fonts from the working folder.
            const WorkingFolder inFonts(QUELLMOOR_FONT_DIR);
            CDebugInfo::DeleteInstance();
            m_pDebug = CDebugInfo::GetInstance();
            m_Registry.LoadLabelFont();
        }

        const D3DXVECTOR3 at(0, 0, -1), up(0, 0, 1);
        D3DXMatrixLookAtLH(&m_mView, &m_vEye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&m_mProjection, 0.9f, float(kFrameWidth) / float(kFrameHeight), 1.0f, 200.0f);
        CDeviceStateManager::Instance()->SetTransform(D3DTS_VIEW, &m_mView);
        CDeviceStateManager::Instance()->SetTransform(D3DTS_PROJECTION, &m_mProjection);
        SetDebugVectorsLength(0.01f);
    }

    void TearDown() override
    {
        SetDebugVectorsLength(0.01f);
        ForgetPicking(m_Registry);
        Camera::CurrentCamera = nullptr;
        CDebugInfo::DeleteInstance();
        OverlayDeviceTest::TearDown();
    }

    CDebugInfo* m_pDebug = nullptr;
    CObjectInformationRegistry& m_Registry = *GetObjectInformationRegistry();
    const D3DXVECTOR3 m_vEye{9, -12, 7};
    D3DXMATRIX m_mView, m_mProjection;
};

TEST_F(DebugDrawingTest, NormalLinesFollowTheWorldAndTheVectorLength)
{
    D3DXMATRIX world;
    D3DXMatrixScaling(&world, 4, 1, 1);
    world._41 = 10;
    auto quad = MakeObject("Slab", MakeQuadMesh(0, 0, 1, 0), world);
    Mesh& mesh = *quad->m_Meshes[0];

    SetDebugVectorsLength(2);
    mesh.DrawNormals(world);
    ASSERT_EQ(m_pDebug->m_Lines.GetVertexCount(), 2 * mesh.m_dwVertexCount) << "one normal line per vertex";
    const Line second = LineAt(*m_pDebug, 1);
    EXPECT_EQ(second.from, D3DXVECTOR3(14, 0, 0)) << "the vertex placed by the world";
    EXPECT_EQ(second.to, D3DXVECTOR3(14, 0, 2)) << "the normal stays across a stretched surface";
    EXPECT_EQ(second.color, D3DCOLOR(0xFFFF0000));

    m_pDebug->Clear();
    SetDebugVectorsLength(0);
    mesh.DrawNormals(world);
    const Line collapsed = LineAt(*m_pDebug, 0);
    EXPECT_EQ(collapsed.from, collapsed.to) << "length 0 collapses the lines to points";

    // With tangent frames each vertex adds its tangent (green) and binormal (blue).
    m_pDebug->Clear();
    SetDebugVectorsLength(1);
    mesh.UpdateTangentSpace();
    mesh.CreateDeviceBuffers();
    ASSERT_NE(mesh.GetTangents(), nullptr);
    mesh.DrawNormals(world);
    ASSERT_EQ(m_pDebug->m_Lines.GetVertexCount(), 6 * mesh.m_dwVertexCount);
    EXPECT_EQ(LineAt(*m_pDebug, 1).color, D3DCOLOR(0xFF00FF00));
    EXPECT_EQ(LineAt(*m_pDebug, 2).color, D3DCOLOR(0xFF0000FF));
}

TEST_F(DebugDrawingTest, AHiddenObjectStillShowsItsDebugDisplay)
{
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 0, 0, 2);
    auto pyramid = MakeObject("Cairn", MakePyramidMesh(1, 2), world);
    pyramid->m_bVisible = false;
    pyramid->m_iDebugBits = GeomObject::DEBUG_AXES | GeomObject::DEBUG_BOX;
    EXPECT_FALSE(pyramid->RenderMesh(0)) << "the mesh itself is not drawn";
    ASSERT_EQ(m_pDebug->m_Lines.GetVertexCount(), 2 * (3 + 12u)) << "three axes and the box";
    const Line x = LineAt(*m_pDebug, 0);
    EXPECT_EQ(x.from, D3DXVECTOR3(0, 0, 2));
    EXPECT_EQ(x.to, D3DXVECTOR3(30, 0, 2)) << "the axes are 30 long";
    const Line firstEdge = LineAt(*m_pDebug, 3);
    EXPECT_EQ(firstEdge.from, D3DXVECTOR3(-1, -1, 2)) << "the box is the world box";
    EXPECT_EQ(firstEdge.to, D3DXVECTOR3(1, -1, 2));
    EXPECT_EQ(CDeviceStateManager::Instance()->GetTransform(D3DTS_WORLD)->_43, world._43);

    m_pDebug->Clear();
    pyramid->m_iDebugBits = 0;
    pyramid->RenderMesh(0);
    EXPECT_EQ(m_pDebug->m_Lines.GetVertexCount(), 0u) << "no bits, no display";
}

TEST_F(DebugDrawingTest, BoundsAndMeshInformation)
{
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 1, 2, 3);
    auto pyramid = MakeObject("Cairn", MakePyramidMesh(1, 2), Identity());
    const Mesh& mesh = *pyramid->m_Meshes[0];
    D3DXVECTOR3 lo, hi;
    mesh.ComputeBoundsMin(&lo, world);
    mesh.ComputeBoundsMax(&hi, world);
    EXPECT_EQ(lo, D3DXVECTOR3(0, 1, 3));
    EXPECT_EQ(hi, D3DXVECTOR3(2, 3, 5));

    Mesh empty(mesh);
    empty.m_dwVertexCount = 0;
    empty.ComputeBoundsMin(&lo, world);
    empty.ComputeBoundsMax(&hi, world);
    EXPECT_EQ(lo.x, FLT_MAX);
    EXPECT_EQ(hi.x, -FLT_MAX);

    TempFolder folder;
    const std::string info = (folder.Path() / "dump" / "cairn").string();
    EXPECT_TRUE(mesh.WriteMeshInfo(info)) << "the folder is made";
    EXPECT_EQ(ReadFile(info + "/MeshInfo.txt"), "") << "a mesh without material names no effect";
    Material stone;
    stone.m_sName = "Stone";
    stone.m_Effect.m_Effect.SetName("Basic.Diffuse");
    Technique technique;
    technique.SetName("Lit");
    technique.GetPasses().resize(2);
    stone.m_Effect.m_pTechnique = &technique;
    Mesh dressed(mesh);
    dressed.m_pMaterial = &stone;
    ASSERT_TRUE(dressed.WriteMeshInfo(info));
    EXPECT_EQ(ReadFile(info + "/MeshInfo.txt"), "Effect: Basic.Diffuse; Technique: Lit [2]\n");
    stone.m_Effect.m_bOmniPass = true;
    stone.m_Effect.m_sAmbientEffectName = "Basic.Ambient";
    ASSERT_TRUE(dressed.WriteMeshInfo(info));
    EXPECT_EQ(ReadFile(info + "/MeshInfo.txt"),
              "Ambient effect: Basic.Ambient [0]\nEffect: Basic.Diffuse; Technique: Lit [2]\n");
    stone.m_Effect.m_pTechnique = nullptr;
    EXPECT_FALSE(dressed.WriteMeshInfo("/proc/no-such-folder")) << "a file that cannot be made";
}

// With its dump switch on, every pass of a mesh leaves the device state and
// the mesh's effect in a folder named after the owner, mesh and pass; a
// content name cannot lead the folder out of the working folder.
TEST_F(DebugDrawingTest, TheDumpSwitchWritesAFolderPerPass)
{
    TempFolder folder;
    const WorkingFolder inFolder(folder.Path());
    auto cairn = MakeObject("../Cairn/1", MakePyramidMesh(1, 2), Identity());
    Mesh& mesh = *cairn->m_Meshes[0];
    mesh.Render(m_pDevice);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << "no dump while the switch is off";

    mesh.m_bDumpRenderInfo = true;
    const size_t mark = MainLog.GetText().size();
    mesh.Render(m_pDevice);
    const std::string log = MainLog.GetText().substr(mark);
    EXPECT_NE(log.find("Out render information 0 mesh of ../Cairn/1 object\n"), std::string::npos) << log;
    const std::filesystem::path dump = folder.Path() / "_._Cairn_1_Mesh00_Pass00";
    for (const char* file : {"RenderStates.txt", "TextureStageStates.txt", "Matrices.txt", "MeshInfo.txt"})
        EXPECT_TRUE(std::filesystem::exists(dump / file)) << file;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

// The scene's texture cache under its names, and an object's render-state
// overrides reaching the device's cached states.
TEST_F(DebugDrawingTest, CachedTexturesAndRenderStateOverrides)
{
    Scene scene;
    IDirect3DTexture9 *first = nullptr, *second = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &first, nullptr), S_OK);
    ASSERT_EQ(m_pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &second, nullptr), S_OK);
    EXPECT_EQ(FindCachedTexture(scene, "bark.png", 1), nullptr);
    AddCachedTexture(scene, "bark.png", 1, first);
    EXPECT_EQ(FindCachedTexture(scene, "bark.png", 1), first);
    EXPECT_EQ(FindCachedTexture(scene, "bark.png", 2), nullptr) << "the index is part of the key";
    AddCachedTexture(scene, "bark.png", 1, second); // the cache lets the first go
    EXPECT_EQ(FindCachedTexture(scene, "bark.png", 1), second);

    CDeviceStateManager* states = CDeviceStateManager::Instance();
    GeomObject glass("Glass");
    glass.m_AlphaBlend = {true, TRUE};
    glass.m_CustomRenderStates[D3DRS_ALPHAREF] = 77;
    states->PushStates();
    glass.ApplyRenderStates();
    EXPECT_EQ(states->GetRenderState(D3DRS_ALPHABLENDENABLE), DWORD(TRUE));
    EXPECT_EQ(states->GetRenderState(D3DRS_ALPHAREF), 77u);
    states->PopStates();
    EXPECT_NE(states->GetRenderState(D3DRS_ALPHAREF), 77u) << "the overrides end with the draw";
}

TEST_F(DebugDrawingTest, OctreeTreeAndBoneBoxesBecomeLines)
{
    // The octree's box: twelve lines in its edge order, corner 7 to 3 first.
    DrawBoundingBox(D3DXCOLOR(1, 0, 0, 1), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 2, 3));
    ASSERT_EQ(m_pDebug->m_Lines.GetVertexCount(), 24u);
    EXPECT_EQ(LineAt(*m_pDebug, 0).from, D3DXVECTOR3(0, 2, 0));
    EXPECT_EQ(LineAt(*m_pDebug, 0).to, D3DXVECTOR3(0, 2, 3));

    // A root with two empty children of four draws those two in red.
    m_pDebug->Clear();
    COctreeNode root;
    COctreeEntry entry{nullptr, D3DXVECTOR3(1, 1, 1), D3DXVECTOR3(0, 0, 0)};
    for (int i = 0; i < 4; ++i)
        root.m_Children.push_back(new COctreeNode);
    root.m_Children[0]->m_Objects.push_back(&entry);
    root.m_Children[1]->m_Children.push_back(new COctreeNode);
    root.m_Children[1]->m_Children[0]->m_Objects.push_back(&entry);
    DrawEmptyLeaves(root);
    EXPECT_EQ(m_pDebug->m_Lines.GetVertexCount(), 2 * 24u);
    EXPECT_EQ(LineAt(*m_pDebug, 0).color, D3DCOLOR(0xFFFF0000));

    // The triangle tree draws only the nodes that hold triangles.
    m_pDebug->Clear();
    auto quad = MakeObject("Slab", MakeQuadMesh(-1, -1, 2, 0), Identity());
    const TriangleTreeNode tree = BuildTriangleTree(*quad->m_Meshes[0]);
    int holding = 0;
    std::vector<const TriangleTreeNode*> open = {&tree};
    while (!open.empty()) {
        const TriangleTreeNode* node = open.back();
        open.pop_back();
        holding += node->triangles.empty() ? 0 : 1;
        for (const TriangleTreeNode& child : node->children)
            open.push_back(&child);
    }
    ASSERT_GT(holding, 0);
    tree.Draw(Identity());
    EXPECT_EQ(m_pDebug->m_Lines.GetVertexCount(), uint32_t(24 * holding));

    // Bone boxes: none before the bones are bound; then one box (12 lines) per
    // bone, with a margin of a twentieth of the mesh's smallest extent.
    m_pDebug->Clear();
    auto pyramid = MakeObject("Cairn", MakePyramidMesh(1, 2), Identity());
    Mesh& mesh = *pyramid->m_Meshes[0];
    DrawBoneBoxes(mesh);
    EXPECT_EQ(m_pDebug->m_Lines.GetVertexCount(), 0u);
    Object bone("Bone"), tip("Tip");
    D3DXMatrixTranslation(&bone.m_mWorld, 5, 0, 0);
    D3DXMatrixTranslation(&tip.m_mLocal, 0, 0, 2);
    bone.AddChild(&tip);
    mesh.m_BoneState.objects = {&bone, nullptr};
    mesh.m_BoneState.prepared = true;
    DrawBoneBoxes(mesh);
    ASSERT_EQ(m_pDebug->m_Lines.GetVertexCount(), 24u);
    float top = -FLT_MAX, bottom = FLT_MAX;
    for (uint32_t i = 0; i < 12; ++i) {
        const Line line = LineAt(*m_pDebug, i);
        top = std::max({top, line.from.z, line.to.z});
        bottom = std::min({bottom, line.from.z, line.to.z});
    }
    EXPECT_NEAR(top, 2.0f, 1e-5f) << "the box reaches the bone's child";
    EXPECT_NEAR(bottom, -0.1f, 1e-5f) << "and keeps its margin below the bone";
    bone.RemoveChild(&tip);
    mesh.m_BoneState = {};
}

TEST_F(DebugDrawingTest, TunedTextureRectReadsItsParametersUnderEitherPrefix)
{
    ClearTo(0xFF000000);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = 0xFF30D050;
    texture->UnlockRect(0);

    TuningControl tuning;
    DXUtil::DrawTunedTextureRect(texture, tuning, "Debug");
    EXPECT_FALSE(tuning.Exists("Debug.X")) << "nothing is read while Enable is 0";
    *tuning.GetValuePtr("Debug.Enable") = 1;
    DXUtil::DrawTunedTextureRect(texture, tuning, "Debug.");
    for (const char* name : {"Debug.X", "Debug.Y", "Debug.Width", "Debug.Height", "Debug.Alpha"})
        EXPECT_TRUE(tuning.Exists(name)) << name;
    EXPECT_EQ(*tuning.GetValuePtr("Debug.Width"), 300.0f);
    *tuning.GetValuePtr("Debug.X") = 20;
    *tuning.GetValuePtr("Debug.Width") = 40;
    *tuning.GetValuePtr("Debug.Height") = 30;
    ClearTo(0xFF000000);
    DXUtil::DrawTunedTextureRect(texture, tuning, "Debug");
    const Frame frame = ReadBack();
    EXPECT_EQ(FirstPicture::ToRgb(frame.At(40, 25)).g, 0xD0) << "inside the tuned rectangle";
    EXPECT_EQ(FirstPicture::ToRgb(frame.At(70, 25)).g, 0) << "right of it";
    EXPECT_EQ(FirstPicture::ToRgb(frame.At(40, 45)).g, 0) << "below it";
    texture->Release();
}

TEST_F(DebugDrawingTest, PickedObjectShowsItsDebugDisplayAndDescription)
{
    ScenePack::Camera pack;
    PackWriter::SetMatrix(pack.mutable_projectionmatrix(), m_mProjection);
    *pack.mutable_object() = MakeProperties("Eye", {{0, Identity()}});
    Camera camera(pack);
    camera.m_mView = m_mView;
    camera.m_mProjection = m_mProjection;
    D3DXMatrixTranslation(&camera.m_mWorld, m_vEye.x, m_vEye.y, m_vEye.z);
    Camera::CurrentCamera = &camera;
    m_Registry.m_Viewport = D3DVIEWPORT9{0, 0, kFrameWidth, kFrameHeight, 0.0f, 1.0f};
    m_Registry.SetCamera(&camera);

    auto cairn = MakeObject("Cairn", MakePyramidMesh(2, 3), Identity());
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 4, 1, 0);
    auto stone = MakeObject("Stone", MakePyramidMesh(1, 1.5f), world);

    // Click on the cairn's middle.
    D3DXVECTOR3 screen;
    const D3DXVECTOR3 middle(0, 0, 1);
    D3DXMATRIX identity = Identity();
    D3DXVec3Project(&screen, &middle, &m_Registry.m_Viewport, &m_mProjection, &m_mView, &identity);
    m_Registry.OnClick(0, screen.x, screen.y);
    ASSERT_EQ(m_Registry.m_pSelected, cairn.get());
    EXPECT_EQ(cairn->m_iDebugBits, GeomObject::DEBUG_ALL);
    EXPECT_EQ(stone->m_iDebugBits, 0);

    SetDebugVectorsLength(1.2f);
    ClearTo(0xFF202838);
    m_pDebug->SetTextPanel(8, 268, 14);
    const D3DXMATRIX viewProjection = m_mView * m_mProjection;
    ClipPlanesFromMatrix(viewProjection, FrustumPlanes);
    // Without materials the meshes draw in one flat slate colour.
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    states->SetRenderState(D3DRS_LIGHTING, FALSE);
    states->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF4A5468);
    states->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    states->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    for (GeomObject* object : {cairn.get(), stone.get()})
        EXPECT_TRUE(object->RenderMesh(0)) << object->m_sName;
    m_Registry.BuildInfoText();
    EXPECT_EQ(m_pDebug->m_InfoLines.front(), "Object: Cairn");
    m_pDebug->Render();
    const Frame frame = ReadBack();
    ExpectMatchesReference(frame, "picked-object");

    // Red normal lines and the white wireframe and box stand around the
    // picked object in the upper middle, the description's panel below.
    EXPECT_GT(CountPixels(frame, 150, 60, 370, 250, IsRed), 40);
    EXPECT_GT(CountPixels(frame, 150, 60, 370, 250, IsWhite), 200);
    EXPECT_GT(CountPixels(frame, 8, 268, 200, 300, IsWhite), 40) << "the description's first lines";
}

} // namespace
