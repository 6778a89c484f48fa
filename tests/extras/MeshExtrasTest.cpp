// Mesh extras: vertex format conversion, the mending file written and read
// back through the storage, point keys, sorting by distance and the
// triangle tree.
#include "MeshExtras.h"
#include "TriangleTree.h"

#include "MeshTestSupport.h"
#include "TempFolder.h"

#include "Utils/DiskStorage.h"
#include "Utils/MainStorage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

std::unique_ptr<Mesh> QuadMesh() { return std::make_unique<Mesh>(MakeQuadMesh(), "Quad", 0, false, false); }

TEST(MeshExtrasTest, VerticesConvertBetweenFormats)
{
    const auto mesh = QuadMesh();
    // Position and two coordinate sets: the normal is dropped, set 1 stays zero.
    const DWORD target = D3DFVF_XYZ | D3DFVF_TEX2;
    std::vector<float> out(4 * 7, -1.0f);
    CopyVertices(*mesh, out.data(), out.size() * 4, target);
    EXPECT_FLOAT_EQ(1.0f, out[7 * 2 + 0]); // vertex 2 x
    EXPECT_FLOAT_EQ(1.0f, out[7 * 2 + 3]); // its u
    EXPECT_FLOAT_EQ(1.0f, out[7 * 2 + 4]); // its v
    EXPECT_FLOAT_EQ(0.0f, out[7 * 2 + 5]); // set 1, absent in the source
    // A destination too small for every vertex takes the ones that fit.
    std::vector<float> small(7 + 1, -1.0f);
    CopyVertices(*mesh, small.data(), 7 * 4, target);
    EXPECT_EQ(-1.0f, small[7]);
    // The mesh's own format copies the bytes.
    std::vector<uint8_t> raw(mesh->m_pVertexData->size());
    CopyVertices(*mesh, raw.data(), raw.size(), 0);
    EXPECT_EQ(*mesh->m_pVertexData, raw);

    uint16_t indices[8] = {};
    CopyIndices(*mesh, indices, 8);
    EXPECT_EQ(2, indices[2]);
    EXPECT_EQ(0, indices[4]);
}

TEST(MeshExtrasTest, MendFilesRoundTripAndBadOnesAreRefused)
{
    const TempFolder folder("mend");
    auto mesh = QuadMesh();
    mesh->m_VertexMap = {0, 1, 2, 3, 3};
    *mesh->m_pIndexData = {0, 1, 2, 0, 2, 4};
    ASSERT_TRUE(WriteMendFile(*mesh, folder / "quad.mend"));
    folder.Write("short.mend", std::string("\x05\0\0\0\x01\0\0\0", 8));
    folder.Write("far.mend", std::string("\x01\0\0\0\x09\0\0\0\0\0\0\0", 12));

    Storage::CDiskStorage disk(folder.Path().string());
    Storage::CMainStorage::GetInstance()->Mount(&disk, true);
    auto reader = QuadMesh();
    EXPECT_FALSE(ReadMendFile(*reader, "short.mend"));
    EXPECT_FALSE(ReadMendFile(*reader, "far.mend")); // maps to vertex 9 of 4
    EXPECT_FALSE(ReadMendFile(*reader, "missing.mend"));
    EXPECT_EQ(4u, reader->m_dwVertexCount);
    ASSERT_TRUE(ReadMendFile(*reader, "quad.mend"));
    EXPECT_EQ(5u, reader->m_dwVertexCount);
    EXPECT_EQ(mesh->m_VertexMap, reader->m_VertexMap);
    EXPECT_EQ(*mesh->m_pIndexData, *reader->m_pIndexData);
    Storage::CMainStorage::GetInstance()->Unmount(&disk);
}

TEST(MeshExtrasTest, PointKeysAndRemapping)
{
    const QuantizedPoint key(D3DXVECTOR3(0.00015f, -0.00015f, 1));
    EXPECT_EQ(1, key.x);
    EXPECT_EQ(-1, key.y);
    EXPECT_EQ(10000, key.z);
    EXPECT_EQ(10000, key.scale);
    EXPECT_EQ(D3DXVECTOR3(1, -1, 10000), key.ToVector());
    EXPECT_TRUE(key == QuantizedPoint(D3DXVECTOR3(0.00019f, -0.00011f, 1.00001f)));
    EXPECT_TRUE(QuantizedPoint(D3DXVECTOR3(0, 5, 5)) < QuantizedPoint(D3DXVECTOR3(0.001f, 0, 0)));
    const std::map<uint32_t, uint32_t> map = {{3, 7}};
    EXPECT_EQ(7u, RemapIndex(map, 3));
    EXPECT_EQ(4u, RemapIndex(map, 4));
}

TEST(MeshExtrasTest, BonesFrustumAndSorting)
{
    auto mesh = QuadMesh();
    mesh->m_Bones = {{"Arm", 0}, {"Arm", 1}};
    RenameBone(*mesh, "Arm", "Hand");
    EXPECT_EQ("Hand", mesh->m_Bones[0].name);
    EXPECT_EQ("Arm", mesh->m_Bones[1].name);

    D3DXPLANE planes[6];
    for (D3DXPLANE& plane : planes)
        plane = D3DXPLANE(0, 0, 0, 1);
    planes[2] = D3DXPLANE(-1, 0, 0, 0.5f); // x < 0.5
    D3DXMATRIX world;
    EXPECT_TRUE(IsMeshInFrustum(*mesh, *D3DXMatrixIdentity(&world), planes));
    EXPECT_FALSE(IsMeshInFrustum(*mesh, *D3DXMatrixTranslation(&world, 1, 0, 0), planes));

    // Three triangles at distances 1, 5 and 3 from the eye.
    const float positions[9][3] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {5, 0, 0}, {5, 0, 0},
                                   {5, 0, 0}, {3, 0, 0}, {3, 0, 0}, {3, 0, 0}};
    uint16_t triangles[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    D3DXMatrixIdentity(&world);
    SortTrianglesByDistance(D3DXVECTOR3(0, 0, 0), world, true, reinterpret_cast<const uint8_t*>(positions), 9, 12,
                            triangles, 3);
    EXPECT_EQ((std::vector<uint16_t>{3, 6, 0}), (std::vector<uint16_t>{triangles[0], triangles[3], triangles[6]}));
    SortTrianglesByDistance(D3DXVECTOR3(0, 0, 0), world, false, reinterpret_cast<const uint8_t*>(positions), 9, 12,
                            triangles, 3);
    EXPECT_EQ((std::vector<uint16_t>{0, 6, 3}), (std::vector<uint16_t>{triangles[0], triangles[3], triangles[6]}));
}

size_t CountLeafTriangles(const TriangleTreeNode& node, int depth, int* deepest)
{
    *deepest = std::max(*deepest, depth);
    size_t count = node.triangles.size();
    for (const TriangleTreeNode& child : node.children)
        count += CountLeafTriangles(child, depth + 1, deepest);
    return count;
}

TEST(MeshExtrasTest, TriangleTreeKeepsTouchingTrianglesInLeaves)
{
    // Two triangles of a quad from -1 to 1 in the z = 0 plane: the plane lies
    // on the split between the upper and lower children.
    const auto mesh = std::make_unique<Mesh>(MakePackMesh({{-1, -1, 0, 0, 0, 1, 0, 0},
                                                           {1, -1, 0, 0, 0, 1, 0, 0},
                                                           {1, 1, 0, 0, 0, 1, 0, 0},
                                                           {-1, 1, 0, 0, 0, 1, 0, 0}},
                                                          {0, 1, 2, 0, 2, 3}),
                                             "Quad", 0, false, false);
    const TriangleTreeNode root = BuildTriangleTree(*mesh);
    EXPECT_FLOAT_EQ(2.0f, root.size);
    ASSERT_EQ(8u, root.children.size());
    EXPECT_TRUE(root.triangles.empty());
    // A triangle on a split plane is kept by the children on both sides of it.
    EXPECT_FALSE(root.children[0].triangles.empty() && root.children[0].children.empty());
    EXPECT_FALSE(root.children[1].triangles.empty() && root.children[1].children.empty());
    int deepest = 0;
    EXPECT_GT(CountLeafTriangles(root, 0, &deepest), 2u);
    EXPECT_LE(deepest, TriangleTreeNode::MaxDepth);

    D3DXMATRIX identity;
    const auto corners = root.GetCorners(*D3DXMatrixIdentity(&identity));
    EXPECT_EQ(D3DXVECTOR3(-1, 1, 1), corners[0]);
    EXPECT_EQ(D3DXVECTOR3(-1, -1, -1), corners[7]);

    const auto single = QuadMesh();
    const TriangleTreeNode one = BuildTriangleTree(*single);
    EXPECT_GE(one.children.size(), 8u);
}

} // namespace
