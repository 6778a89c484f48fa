// Object and scene extras: modifiers by count, key-frame reversal, segment
// and plane, name-pattern iteration and materials in name order.
#include "ObjectExtras.h"
#include "RenderTimeQuery.h"
#include "SceneExtras.h"

#include "MemoryStorage.h"
#include "MeshTestSupport.h"

#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Light.h"
#include "Scene/OccluderManager.h"
#include "Scene/ObjectModifier.h"
#include "Scene/Scene.h"
#include "Scene/SoftwareMesh.h"
#include "TriangleTree.h"

#include <gtest/gtest.h>

namespace {

// A stub whose type name is whatever the test passes in, so several instances can share one name.
// It keeps the pointer and not a copy, so the text must outlive it, which string literals do.
class NamedModifier : public ObjectModifier {
public:
    explicit NamedModifier(const char* name)
        : m_pName(name)
    {
    }
    void Apply(Object*) override { }
    const char* GetTypeName() const override { return m_pName; }
    const char* m_pName;
};

TEST(ObjectExtrasTest, FindModifierCountsMatches)
{
    // The object below holds plain addresses of these locals. It is declared after them and is
    // therefore destroyed first.
    NamedModifier a("Noise"), b("Sway"), c("Noise"), d("Noise");
    Object object("Fan");
    object.m_Modifiers = {&a, &b, &c, &d};
    // The index counts matching names and not list positions. "Sway" at position 1 is skipped, so
    // index 1 gives c from position 2 and index 2 gives d from position 3.
    EXPECT_EQ(&a, FindModifier(object, "Noise", 0));
    EXPECT_EQ(&c, FindModifier(object, "Noise", 1));
    EXPECT_EQ(&d, FindModifier(object, "Noise", 2));
    // Three modifiers match, so index 3 runs past the last match and gives null.
    EXPECT_EQ(nullptr, FindModifier(object, "Noise", 3));
    // Without an index the first match is returned.
    EXPECT_EQ(&b, FindModifier(object, "Sway"));
    // Names are compared with case, so "noise" does not find "Noise".
    EXPECT_EQ(nullptr, FindModifier(object, "noise"));
}

TEST(ObjectExtrasTest, KeyFramesAreAddedDetachedAndReversedOnce)
{
    Object object("Door");
    D3DXMATRIX m1, m2, m3;
    D3DXMatrixTranslation(&m1, 1, 0, 0);
    D3DXMatrixTranslation(&m2, 2, 0, 0);
    D3DXMatrixTranslation(&m3, 3, 0, 0);
    // Times go in as milliseconds and are stored as seconds: 500 shows up below as 0.5 and 2000 as
    // 2.0.
    AddKeyFrame(object, 0, m1);
    AddKeyFrame(object, 500, m2);
    AddKeyFrame(object, 2000, m3);
    Object clone(object, "Door2");
    // Once detached, the clone has its own key-frame array, so reversing the original must not
    // reach it. Below, the clone's first frame stays at x = 1 while the original's becomes x = 3.
    DetachKeyFrames(clone);
    EXPECT_NE(object.m_pKeyFrames.get(), clone.m_pKeyFrames.get());

    SetKeyFramesReversed(object, true);
    // The flag is a state to reach and not a toggle. A second reversal would undo the first and
    // bring back 0.5 as the middle time.
    SetKeyFramesReversed(object, true);
    // Reversal turns each time t into last - t and flips the order: {0, 0.5, 2} becomes {2 - 2, 2
    // - 0.5, 2 - 0}, which is {0, 1.5, 2}.
    EXPECT_EQ((std::vector<float>{0.0f, 1.5f, 2.0f}), *object.m_pKeyTimes);
    EXPECT_FLOAT_EQ(3.0f, (*object.m_pKeyFrames)[0]._41);
    EXPECT_FLOAT_EQ(1.0f, (*clone.m_pKeyFrames)[0]._41);
    // Clearing the flag mirrors the times once more, so 2 - 1.5 gives back 0.5 and the frames are
    // in their first order for the reset below.
    SetKeyFramesReversed(object, false);
    EXPECT_EQ((std::vector<float>{0.0f, 0.5f, 2.0f}), *object.m_pKeyTimes);

    // Both flags are set first so that the reset has something to clear.
    object.m_bStatic = true;
    object.m_Animation.bPlaying = true;
    ResetAnimation(object, false, true);
    EXPECT_FALSE(object.m_Animation.bPlaying);
    EXPECT_FALSE(object.m_bStatic);
    // The reset puts the object on its first key frame, which is m1 with x = 1 now that the order
    // runs forwards again.
    EXPECT_FLOAT_EQ(1.0f, object.m_mLocal._41);
    EXPECT_EQ(0.0f, GetAnimationTime(object));

    // The reset left the object at (1, 0, 0), so the offset is (0, 3, 4) and its length 5.
    EXPECT_FLOAT_EQ(5.0f, DistanceToLocalPosition(object, 1, 3, 4));
    EXPECT_EQ(0.0f, DistanceToLocalPosition(object, 1, 0, 0));
    // The callback may be null here because the event is only stored and not fired; the value 7 is
    // kept with it.
    AddTimedCallback(object, 1.5f, nullptr, 7);
    ASSERT_EQ(1u, object.m_AnimationEvents.size());
    EXPECT_EQ(7u, object.m_AnimationEvents[0].dwValue);
}

TEST(ObjectExtrasTest, SegmentsMeetPlanesBetweenTheirEnds)
{
    // The plane z = 0 with its normal along +z.
    const D3DXPLANE ground(0, 0, 1, 0);
    // The segment includes its end point, so touching the plane there is a hit. In "crossing" z
    // falls from 1 to -3 and reaches 0 a quarter of the way along. In "stopping short" the endless
    // line would reach the plane at 1.5 times the segment's length, which is beyond the end and so
    // a miss.
    const struct {
        const char* what;
        D3DXVECTOR3 start, end;
        bool hit;
        D3DXVECTOR3 point;
    } cases[] = {
        {"crossing", {0, 0, 1}, {0, 0, -3}, true, {0, 0, 0}},
        {"parallel", {0, 0, 1}, {5, 0, 1}, false, {}},
        {"end on the plane", {1, 2, 4}, {1, 2, 0}, true, {1, 2, 0}},
        {"stopping short", {0, 0, 3}, {0, 0, 1}, false, {}},
    };
    for (const auto& c : cases) {
        D3DXVECTOR3 point(9, 9, 9);
        EXPECT_EQ(c.hit, IntersectSegmentPlane(&point, c.start, c.end, ground)) << c.what;
        // The point is compared only after a hit, so this table asks nothing of it after a miss.
        if (c.hit) {
            EXPECT_EQ(c.point, point) << c.what;
        }
    }
    D3DXMATRIX a, b, out;
    D3DXMatrixIdentity(&a);
    D3DXMatrixScaling(&b, 3, 3, 3);
    // Elements are blended one by one: halfway from 1 to 3 is 2, while _44 is 1 in both matrices
    // and stays 1.
    MatrixLerp(a, b, 0.5f, &out);
    EXPECT_FLOAT_EQ(2.0f, out._11);
    EXPECT_FLOAT_EQ(1.0f, out._44);
    // The mark has to be made before printing, as its text is what was logged after it.
    CLogMark mark;
    PrintMatrix(&MainLog, out);
    // A find result of 0 means that the logged text starts with this row and does not merely
    // contain it.
    EXPECT_EQ(0u, mark.Text().find("2.000000 0.000000 0.000000 0.000000\n"));
}

TEST(SceneExtrasTest, PatternsMaterialsLightsAndObjects)
{
    Scene scene;
    // The names are added out of order on purpose: the visit below must give Boat1 before Boat2.
    for (const char* name : {"Boat2", "Boat1", "Rock"}) {
        auto* object = new GeomObject(name);
        object->m_Meshes.push_back(new Mesh(MakeQuadMesh(0, 0, 2), name, 0, false, false));
        scene.AddObject(object);
    }
    std::vector<std::string> visited;
    ForEachObject(scene, "Boat[0-9]+", [&](Object* object) { visited.push_back(object->m_sName); });
    EXPECT_EQ((std::vector<std::string>{"Boat1", "Boat2"}), visited);
    visited.clear();
    ForEachObject(scene, ".*", [&](Object* object) { visited.push_back(object->m_sName); });
    EXPECT_EQ(3u, visited.size());
    // A lone parenthesis is not a valid regular expression. The call must return without visiting
    // an object, and an exception escaping from it would fail the test.
    ForEachObject(scene, "(", [&](Object*) { ADD_FAILURE(); });

    for (const char* name : {"Water", "Bark", "Moss"}) {
        auto material = std::make_shared<Material>();
        material->m_sName = name;
        scene.m_Materials[name] = material;
    }
    EXPECT_EQ(3, GetMaterialCount(scene));
    // Positions follow the names and not the order of insertion: Bark is 0, Moss 1 and Water 2.
    // Position 3 is past the end and gives null.
    EXPECT_EQ("Bark", GetMaterial(scene, 0)->m_sName);
    EXPECT_EQ("Water", GetMaterial(scene, 2)->m_sName);
    EXPECT_EQ(nullptr, GetMaterial(scene, 3));
    int count = 0;
    // Moss and Water match one alternative each, and Bark matches neither.
    ForEachMaterial(scene, "M.*|W.*", [&](Material*) { ++count; });
    EXPECT_EQ(2, count);

    GeomObject* rock = scene.FindGeomObject("Rock");
    // The mesh is a flat quad with sides of 2, so its depth is 0.
    EXPECT_EQ(D3DXVECTOR3(2, 2, 0), GetSize(*rock));
    SetAlphaTestOverride(*rock, TRUE);
    EXPECT_TRUE(rock->m_AlphaTest.bEnabled);
    rock->m_CustomRenderStates[D3DRS_FOGENABLE] = 0;
    RemoveRenderState(*rock, D3DRS_FOGENABLE);
    // This state was never set on the object; removing an absent one must do no harm.
    RemoveRenderState(*rock, D3DRS_ZENABLE);
    EXPECT_TRUE(rock->m_CustomRenderStates.empty());
    Mesh* mesh = rock->m_Meshes[0];
    mesh->AddRef(); // the list's reference
    // With a reference of its own the test can still use the pointer after the object has dropped
    // the mesh. The Release below gives it back.
    mesh->AddRef(); // this test's
    RemoveMesh(*rock, mesh);
    EXPECT_TRUE(rock->m_Meshes.empty());
    // With its only mesh gone the object measures zero on every axis.
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), GetSize(*rock));
    mesh->Release();

    // Without mesh frames the time is 0.
    EXPECT_EQ(0, GetFirstMeshFrameTime(*rock));
    // Frame times are held in seconds and returned as whole milliseconds, cut off and not rounded:
    // 0.0015 is 1.5 ms and gives 1, and 2.25 gives 2250.
    rock->m_MeshAnimation.FrameTimes = {0.0015f, 0.5f, 2.25f};
    EXPECT_EQ(1, GetFirstMeshFrameTime(*rock));
    EXPECT_EQ(2250, GetLastMeshFrameTime(*rock));

    AddTangentSetPattern(scene, "Boat.*");
    // The pattern is kept and tested against names, so it also covers Boat7, which is not in the
    // scene.
    EXPECT_TRUE(scene.IsSmoothedName("Boat7"));
}

TEST(SceneExtrasTest, RaysMaterialsAndOccluderSwitches)
{
    // Two quads across the ray at depths 5 and 3, the nearer one second.
    GeomObject stack("Stack");
    // Each quad spans -1 to 1 in x and y, so a ray along z from the origin passes through both.
    // Returning the first hit in list order would give depth 5.
    stack.m_Meshes.push_back(new Mesh(MakeQuadMesh(-1, -1, 2, 5), "Stack", 0, false, false));
    stack.m_Meshes.push_back(new Mesh(MakeQuadMesh(-1, -1, 2, 3), "Stack", 1, false, false));
    // With an identity world matrix the mesh coordinates are also the ray's coordinates.
    D3DXMatrixIdentity(&stack.m_mWorld);
    D3DXVECTOR3 point(9, 9, 9);
    ASSERT_TRUE(IntersectRay(stack, &point, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1)));
    EXPECT_NEAR(point.z, 3.0f, 1e-5f) << "the nearest mesh's hit";
    point = D3DXVECTOR3(9, 9, 9);
    EXPECT_FALSE(IntersectRay(stack, &point, D3DXVECTOR3(5, 5, 0), D3DXVECTOR3(0, 0, 1)));
    EXPECT_EQ(point, D3DXVECTOR3(9, 9, 9)) << "untouched without a hit";

    Material bark, moss;
    // Only moss has an alpha map, so the change from bark to moss must turn the transparent flag
    // on.
    moss.m_Effect.m_Slots[MaterialEffect::SlotAlpha].present = true;
    stack.m_Meshes[0]->SetMaterial(&bark);
    stack.m_Meshes[1]->SetMaterial(&bark);
    // The new material comes before the one it replaces. Both meshes use bark, so both are
    // changed.
    ReplaceMaterial(stack, &moss, &bark);
    EXPECT_EQ(stack.m_Meshes[1]->m_pMaterial, &moss);
    EXPECT_TRUE(stack.m_Meshes[0]->m_bTransparent) << "the flags follow the new material";
    SetMapFrameRate(stack, 12, MaterialEffect::SlotAlpha);
    // The rate is stored in the material itself, so it applies wherever moss is used.
    EXPECT_EQ(moss.m_Effect.m_Alpha.m_fFrameRate, 12.0f);
    SetMapFrameRate(stack, 30, 99); // no such map: nothing happens

    // Mesh frames: each frame mesh is held by the object from now on.
    ScenePack::Mesh packMesh = MakeQuadMesh(0, 0, 1);
    for (unsigned time : {0u, 1500u})
        AddMeshFrame(stack, time, {new SoftwareMesh(packMesh), new SoftwareMesh(packMesh)});
    ASSERT_EQ(stack.m_MeshFrames.size(), 2u);
    EXPECT_EQ(stack.m_MeshFrames[1].Meshes.size(), 2u);
    EXPECT_EQ(GetLastMeshFrameTime(stack), 1500);
    EXPECT_EQ(BuildTriangleTrees(stack).size(), 2u) << "one tree per mesh";

    Scene scene;
    int calls = 0;
    SetLoadCallback(scene, "Boat.*", [&](bool) { ++calls; });
    // The second callback replaces the first for the same pattern. The total tells them apart: 1
    // would mean the old one ran, 11 both, and 10 only the new one.
    SetLoadCallback(scene, "Boat.*", [&](bool) { calls += 10; });
    ASSERT_EQ(scene.m_LoadCallbacks.size(), 1u) << "one callback per pattern";
    scene.m_LoadCallbacks.begin()->second(true);
    EXPECT_EQ(calls, 10);
    EnableOccluders(scene);
    EXPECT_TRUE(scene.m_pOccluders->IsEnabled());
    DisableOccluders(scene);
    EXPECT_FALSE(scene.m_pOccluders->IsEnabled());
}

TEST(MeshExtrasTest, TheMeshsOwnerSizesSwitchesAndOccluders)
{
    Mesh quad(MakeQuadMesh(0, 0, 1), "Quad", 0, false, false);
    EXPECT_EQ(quad.GetOwner(), "Quad");
    EXPECT_EQ(quad.GetVertexSize(), quad.m_dwStride);
    EXPECT_EQ(quad.GetIndexSize(), 2u);
    // Past 65535 vertices the indices are 32 bits wide.
    Mesh large(quad);
    // Only the count is changed and no vertices are added, which shows that the index width
    // follows from the count alone.
    large.m_dwVertexCount = 70000;
    EXPECT_EQ(large.GetIndexSize(), 4u);
    EXPECT_FALSE(quad.HasBoneInfo());

    COccluderManager occluders;
    quad.SetOccluderManager(&occluders);
    EXPECT_EQ(quad.m_pOccluders, &occluders);

    // The switch reaches meshes built from a pack from then on.
    EXPECT_TRUE(Mesh::OptimizeMeshes);
    // The switch is static and shared by the whole test program, so it is put back at the end. The
    // check between is an EXPECT, which carries on after a failure, so the restore is still
    // reached.
    Mesh::SetOptimizeMeshes(false);
    EXPECT_FALSE(Mesh::OptimizeMeshes);
    Mesh::SetOptimizeMeshes(true);
}

TEST(RenderTimeQueryTest, RecordsAreKeptWithTheirRoomAndCounters)
{
    GeomObject rock("Rock");
    // The list of queries is shared by the program and may already hold records, so the test
    // counts from its present size.
    const size_t before = RenderTimeQueries().size();
    const std::shared_ptr<CQueryRenderTimeEntity> first = CreateRenderTimeQuery(rock);
    // A second request for the same object makes a new record and does not reuse the first.
    const std::shared_ptr<CQueryRenderTimeEntity> second = CreateRenderTimeQuery(rock);
    ASSERT_EQ(RenderTimeQueries().size(), before + 2);
    EXPECT_EQ(RenderTimeQueries()[before], first);
    EXPECT_NE(first, second);
    // Room is reserved but not filled: the capacity for times is at least 6 while the vector
    // itself is still empty.
    EXPECT_GE(first->startQueries.capacity(), 6u);
    EXPECT_GE(first->endQueries.capacity(), 6u);
    EXPECT_GE(first->times.capacity(), 6u);
    EXPECT_GE(first->pending.capacity(), 1u);
    EXPECT_TRUE(first->times.empty());
    EXPECT_EQ(first->frame, 1u);
    EXPECT_EQ(first->issued, 0u);
    EXPECT_EQ(first->read, 0u);
}

TEST(RenderTimeQueryTest, APointCountsItsNumbersUpToTheFirstEnd)
{
    const uint32_t none = PointRecord::NoNumber;
    const struct {
        // Counting stops at the first NoNumber: {none, 2, 3} counts 0 although two numbers follow.
        // Zero is an ordinary number, so {0, none, 5} counts 1.
        uint32_t a, b, c, count;
    } cases[] = {{1, 2, 3, 3}, {1, 2, none, 2}, {none, 2, 3, 0}, {0, none, 5, 1}, {none, none, none, 0}};
    for (const auto& c : cases) {
        const PointRecord record(1, 2, 3, c.a, c.b, c.c);
        EXPECT_EQ(record.count, c.count) << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(record.point, D3DXVECTOR3(1, 2, 3));
        EXPECT_FALSE(record.flag);
        // Numbers after the end are stored all the same: the 5 in {0, none, 5} stays in place
        // although the count is 1.
        EXPECT_EQ(record.numbers[2], c.c);
    }
}

} // namespace
