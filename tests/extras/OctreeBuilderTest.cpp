// Building the octree of static objects: which objects become static, where
// their boxes land in the tree, switching and counting, and rebuilding.
#include "OctreeBuilder.h"

#include "MemoryStorage.h"
#include "MeshTestSupport.h"

#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

// Gives each test a fresh scene together with helpers that fill it and look up where an object
// landed in the tree.
class OctreeBuilderTest : public ::testing::Test {
protected:
    // A geometry object holding one cube of side size at centre, under the scene root.
    GeomObject* AddBox(const std::string& name, D3DXVECTOR3 centre, float size = 1.0f)
    {
        auto* object = new GeomObject(name);
        const float h = size / 2;
        // One triangle is enough for the bounds of a whole cube, as two of its vertices are
        // opposite corners. Centre 3.5 and size 1 give a box from 3 to 4 on that axis.
        object->m_Meshes.push_back(new Mesh(MakePackMesh({{centre.x - h, centre.y - h, centre.z - h, 0, 0, 1, 0, 0},
                                                          {centre.x + h, centre.y + h, centre.z + h, 0, 0, 1, 0, 0},
                                                          {centre.x + h, centre.y - h, centre.z + h, 0, 0, 1, 0, 0}},
                                                         {0, 1, 2}),
                                            name, 0, false, false));
        EXPECT_TRUE(m_Scene.AddObject(object));
        return object;
    }
    static int Index(const COctreeNode& node, const GeomObject* object)
    {
        // Gives the object's position in the node's list, or -1 if the node does not list it.
        int i = 0;
        for (const COctreeEntry* entry : node.m_Objects) {
            if (entry->object == object)
                return i;
            ++i;
        }
        return -1;
    }
    // The children of the root that list the object.
    std::vector<int> ChildrenHolding(const GeomObject* object) const
    {
        // Needs a built tree, since the root is used unchecked. Only the root's direct children
        // are searched, not deeper levels.
        std::vector<int> children;
        for (size_t i = 0; i < m_Scene.m_pOctree->m_pRoot->m_Children.size(); ++i)
            if (Index(*m_Scene.m_pOctree->m_pRoot->m_Children[i], object) >= 0)
                children.push_back(int(i));
        return children;
    }

    Scene m_Scene;
};

TEST_F(OctreeBuilderTest, StaticObjectsExcludeBonesBillboardsAndExclusions)
{
    GeomObject* rock = AddBox("Rock", {1, 1, 1});
    GeomObject* skinned = AddBox("Skinned", {2, 2, 2});
    GeomObject* bone = AddBox("Bone01", {3, 3, 3});
    GeomObject* billboard = AddBox("bb_Tree", {4, 4, 4});
    GeomObject* excluded = AddBox("Excluded", {5, 5, 5});
    // An object without meshes has nothing to put in the tree and must not be collected.
    auto* empty = new GeomObject("Empty");
    m_Scene.AddObject(empty);
    // The mesh names Bone01 as a bone. That rules out two objects: the skinned one itself and the
    // one bearing the bone's name.
    skinned->m_Meshes[0]->m_Bones.push_back({"Bone01", 0});
    billboard->m_bBillboard = true;
    // The bone starts out marked static, so collecting has to clear the mark and not merely leave
    // it unset.
    bone->m_bStatic = true;

    {
        // The mark lives in its own block, so the text compared holds only the message of the
        // failed lookup.
        CLogMark mark;
        EXPECT_FALSE(AddExcludedStaticObject(m_Scene, "Nothing"));
        EXPECT_EQ("Error at function COctreeManager::AddExcludedStaticObject no object with name Nothing\n",
                  mark.Text());
    }
    EXPECT_TRUE(AddExcludedStaticObject(m_Scene, "Excluded"));
    GeomObject* later = AddBox("Later", {6, 6, 6});
    // Exclusion also works with the object itself instead of its name. Both kinds have to be made
    // before the collection to take effect in it.
    AddExcludedStaticObject(m_Scene, later);
    CollectStaticObjects(m_Scene);

    std::vector<std::string> names;
    for (const COctreeEntry* entry : m_Scene.m_pOctree->m_Entries)
        names.push_back(entry->object->m_sName);
    EXPECT_EQ(std::vector<std::string>{"Rock"}, names);
    EXPECT_FALSE(later->m_bStatic);
    // The static flag is written in both directions: Rock gains it, while the bone that had it
    // loses it.
    EXPECT_TRUE(rock->m_bStatic);
    EXPECT_FALSE(bone->m_bStatic);
    EXPECT_FALSE(excluded->m_bStatic);
    // All the objects get a pointer to the tree, including those that did not become static.
    for (GeomObject* object : {rock, skinned, bone, billboard, excluded, empty})
        EXPECT_EQ(m_Scene.m_pOctree.get(), object->m_pOctree) << object->m_sName;

    {
        CLogMark mark;
        DumpStaticObjects(*m_Scene.m_pOctree);
        // The heading gives the number of entries. Each entry's number starts at 1 and is padded
        // to four places.
        EXPECT_EQ("==================================================\n= Scene static objects (1)\n"
                  "(   1) Static object: \"Rock\"\n==================================================\n",
                  mark.Text());
    }
}

TEST_F(OctreeBuilderTest, OctreeChildrenHoldTheBoxesWhollyInsideThem)
{
    // The root box runs from -4 to 4 on every axis; its centre is the origin.
    AddBox("CornerLow", {-3.5f, -3.5f, -3.5f});
    // The two corner boxes fix the root's bounds: -3.5 - 0.5 is -4 and 3.5 + 0.5 is 4.
    AddBox("CornerHigh", {3.5f, 3.5f, 3.5f});
    GeomObject* lowX = AddBox("LowXHighYHighZ", {-2, 2, 2});
    GeomObject* touching = AddBox("TouchingCentre", {-0.5f, -0.5f, -0.5f});
    // This box runs from -0.5 to 0.5 in x and so lies across the dividing plane at x = 0.
    GeomObject* crossing = AddBox("Crossing", {0, 2, 2});
    // A depth of 1 gives the root and one level of children.
    BuildOctree(m_Scene, OCTREE_KIND_OCTREE, 1);

    const COctreeNode& root = *m_Scene.m_pOctree->m_pRoot;
    EXPECT_EQ(D3DXVECTOR3(-4, -4, -4), root.m_vBoundsMin);
    EXPECT_EQ(D3DXVECTOR3(4, 4, 4), root.m_vBoundsMax);
    // The root lists all five boxes, including those that a child lists as well.
    EXPECT_EQ(5u, root.m_Objects.size());
    ASSERT_EQ(8u, root.m_Children.size());
    ASSERT_EQ(8u, root.m_Corners.size());
    // Corner 3 has the lowest x and the highest y and z.
    EXPECT_EQ(D3DXVECTOR3(-4, 4, 4), root.m_Corners[3]);

    // Child 0 takes low x, high y and high z; this box spans -2.5 to -1.5 in x and 1.5 to 2.5 in y
    // and z.
    EXPECT_EQ(std::vector<int>{0}, ChildrenHolding(lowX));
    // A box whose maximum lies on the centre belongs to the low child.
    EXPECT_EQ(std::vector<int>{6}, ChildrenHolding(touching));
    // No child can contain the crossing box whole, so it stays with the root alone and is not
    // copied into both halves.
    EXPECT_TRUE(ChildrenHolding(crossing).empty());
    EXPECT_EQ(std::vector<int>{1}, ChildrenHolding(m_Scene.FindGeomObject("CornerHigh")));
    EXPECT_EQ(std::vector<int>{6}, ChildrenHolding(m_Scene.FindGeomObject("CornerLow")));

    // The children's boxes cover the root's box exactly.
    float volume = 0;
    // Eight children of 4 x 4 x 4 make 8 * 64 = 512, the volume of the root's 8 x 8 x 8 box.
    for (const COctreeNode* child : root.m_Children) {
        const D3DXVECTOR3 size = child->m_vBoundsMax - child->m_vBoundsMin;
        volume += size.x * size.y * size.z;
    }
    EXPECT_FLOAT_EQ(512.0f, volume);
}

TEST_F(OctreeBuilderTest, ChildBoxesPerKind)
{
    COctreeNode node;
    node.m_vBoundsMin = D3DXVECTOR3(0, 0, 0);
    // The sides differ, so swapped axes would show. The centre is (1, 2, 3).
    node.m_vBoundsMax = D3DXVECTOR3(2, 4, 6);
    // In the index, bit 0 chooses high x, bit 1 low y and, for kind 1 only, bit 2 low z. Index 5
    // is binary 101: high x, high y and low z, hence (1, 2, 0) to (2, 4, 3). Kind 2 leaves z
    // undivided, so its boxes run from 0 to 6 there.
    const struct {
        int kind, index;
        D3DXVECTOR3 minimum, maximum;
    } cases[] = {
        {1, 0, {0, 2, 3}, {1, 4, 6}}, {1, 1, {1, 2, 3}, {2, 4, 6}}, {1, 2, {0, 0, 3}, {1, 2, 6}},
        {1, 3, {1, 0, 3}, {2, 2, 6}}, {1, 4, {0, 2, 0}, {1, 4, 3}}, {1, 5, {1, 2, 0}, {2, 4, 3}},
        {1, 6, {0, 0, 0}, {1, 2, 3}}, {1, 7, {1, 0, 0}, {2, 2, 3}}, {2, 0, {0, 2, 0}, {1, 4, 6}},
        {2, 1, {1, 2, 0}, {2, 4, 6}}, {2, 2, {0, 0, 0}, {1, 2, 6}}, {2, 3, {1, 0, 0}, {2, 2, 6}},
    };
    for (const auto& c : cases) {
        D3DXVECTOR3 minimum, maximum;
        // The maximum is passed before the minimum, the reverse of the order in the table.
        ASSERT_TRUE(GetOctreeChildBox(node, c.kind, c.index, &maximum, &minimum));
        EXPECT_EQ(c.minimum, minimum) << c.kind << "/" << c.index;
        EXPECT_EQ(c.maximum, maximum) << c.kind << "/" << c.index;
    }
    D3DXVECTOR3 untouched(7, 7, 7), also(7, 7, 7);
    // Kind 2 has children 0 to 3 and kind 3 does not exist. Both calls report failure and leave
    // the output as it was.
    EXPECT_FALSE(GetOctreeChildBox(node, 2, 4, &untouched, &also));
    EXPECT_FALSE(GetOctreeChildBox(node, 3, 0, &untouched, &also));
    EXPECT_EQ(D3DXVECTOR3(7, 7, 7), untouched);
    EXPECT_EQ(0, GetOctreeChildCount(0));
}

TEST_F(OctreeBuilderTest, DepthAndKindShapeTheTree)
{
    AddBox("A", {1, 1, 1});
    AddBox("B", {-1, -1, -1});
    // Depth 0 leaves just the root, which still lists every object.
    BuildOctree(m_Scene, OCTREE_KIND_OCTREE, 0);
    EXPECT_TRUE(m_Scene.m_pOctree->m_pRoot->m_Children.empty());
    EXPECT_EQ(2u, m_Scene.m_pOctree->m_pRoot->m_Objects.size());

    // Building again replaces the entries and the nodes instead of adding to them.
    BuildOctree(m_Scene, OCTREE_KIND_QUADTREE, 2);
    // Had the second build added to the first, there would be four entries.
    EXPECT_EQ(2u, m_Scene.m_pOctree->m_Entries.size());
    const COctreeNode& root = *m_Scene.m_pOctree->m_pRoot;
    ASSERT_EQ(4u, root.m_Children.size());
    // At depth 2 the children are divided again.
    EXPECT_EQ(4u, root.m_Children[0]->m_Children.size());
    // A quadtree child keeps the root's full height in z.
    EXPECT_EQ(root.m_vBoundsMin.z, root.m_Children[3]->m_vBoundsMin.z);
    EXPECT_EQ(root.m_vBoundsMax.z, root.m_Children[3]->m_vBoundsMax.z);

    // An unknown kind has no children, so the depth of 3 has no effect.
    BuildOctree(m_Scene, 5, 3);
    EXPECT_TRUE(m_Scene.m_pOctree->m_pRoot->m_Children.empty());
}

TEST_F(OctreeBuilderTest, ASceneWithoutStaticObjectsKeepsTheExtremeBox)
{
    BuildOctree(m_Scene, OCTREE_KIND_OCTREE, 1);
    const COctreeNode& root = *m_Scene.m_pOctree->m_pRoot;
    // The bounds start inside out, with the minimum at the largest float and the maximum at its
    // negative, so that the first box would replace both. With no boxes they stay that way.
    EXPECT_EQ(D3DXVECTOR3(FLT_MAX, FLT_MAX, FLT_MAX), root.m_vBoundsMin);
    EXPECT_EQ(D3DXVECTOR3(-FLT_MAX, -FLT_MAX, -FLT_MAX), root.m_vBoundsMax);
    for (const COctreeNode* child : root.m_Children)
        EXPECT_TRUE(child->m_Objects.empty());
    // Culling has to cope with these inverted bounds and an empty entry list.
    m_Scene.m_pOctree->Cull();
    EXPECT_EQ(0, GetOctreeCulledCount(*m_Scene.m_pOctree));
}

TEST_F(OctreeBuilderTest, SwitchingOffClearsTheCulledMarksOnce)
{
    GeomObject* a = AddBox("A", {1, 1, 1});
    GeomObject* b = AddBox("B", {-1, -1, -1});
    BuildOctree(m_Scene, OCTREE_KIND_OCTREE, 1);
    // The marks are set by hand, so the counts below do not depend on a camera.
    a->m_bCulled = b->m_bCulled = true;
    EXPECT_EQ(2, GetOctreeCulledCount(*m_Scene.m_pOctree));
    EXPECT_EQ((std::array<std::string, 2>{"Total object count: 2", "Cctree occluded count: 2"}),
              GetOctreeCountTexts(*m_Scene.m_pOctree));

    SetOctreeEnabled(*m_Scene.m_pOctree, false);
    EXPECT_EQ(0, GetOctreeCulledCount(*m_Scene.m_pOctree));
    a->m_bCulled = true;
    // The tree is already off, so this call changes nothing and the new mark survives. Marks are
    // cleared only on the step from on to off.
    SetOctreeEnabled(*m_Scene.m_pOctree, false);
    EXPECT_TRUE(a->m_bCulled);
    // Switching on leaves the marks alone too; clearing them now takes the separate call below.
    SetOctreeEnabled(*m_Scene.m_pOctree, true);
    EXPECT_TRUE(a->m_bCulled);
    MarkAllOctreeVisible(*m_Scene.m_pOctree);
    EXPECT_FALSE(a->m_bCulled);

    Object plain("Plain");
    // A plain Object has no entry in the tree, and removing it leaves the list unchanged.
    RemoveFromOctree(m_Scene, &plain);
    RemoveFromOctree(m_Scene, b);
    EXPECT_EQ(1u, m_Scene.m_pOctree->m_Entries.size());

    SetOctreeMeshCulling(*m_Scene.m_pOctree, false);
    EXPECT_FALSE(a->m_Meshes[0]->m_bCulling);
    // The switch reaches only meshes of objects still in the tree. b was removed above, so its
    // mesh keeps culling on.
    EXPECT_TRUE(b->m_Meshes[0]->m_bCulling);
}

TEST_F(OctreeBuilderTest, AnEntryWithoutMeshesGetsAZeroBox)
{
    auto* object = new GeomObject("Hollow");
    m_Scene.AddObject(object);
    // The entry starts with nonzero boxes, so the zeros below must have been written by the call.
    COctreeEntry entry{object, {5, 5, 5}, {4, 4, 4}};
    CLogMark mark;
    UpdateBoundingPoints(entry);
    EXPECT_EQ("Error while updating bounding points for static object Hollow, object doesn't contain meshes.\n",
              mark.Text());
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), entry.boxMax);
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), entry.boxMin);
}

TEST_F(OctreeBuilderTest, BoxEdgesFollowTheCornerOrder)
{
    // The sides 1, 2 and 3 differ, so each coordinate shows which axis it came from. Edge 0 runs
    // along z and edge 11, the last of the twelve, along y.
    const auto edges = GetBoxEdges(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(D3DXVECTOR3(0, 2, 0), edges[0].first); // corner 7
    EXPECT_EQ(D3DXVECTOR3(0, 2, 3), edges[0].second); // corner 3
    EXPECT_EQ(D3DXVECTOR3(1, 2, 0), edges[11].first); // corner 6
    EXPECT_EQ(D3DXVECTOR3(1, 0, 0), edges[11].second); // corner 5
}

} // namespace
