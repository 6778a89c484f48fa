// Processor skinning against hand-computed blends: two bones with unused
// slots, a vertex whose first slot is unused, meshes without bones, unknown
// and doubled bones, and a paused clock.
#include "DrawTestSupport.h"
#include "MeshTestSupport.h"
#include "SceneTestSupport.h"

#include "SceneExtras.h"

#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "Scene/SkeletalAnimationModifierSSE.h"
#include "Utils/Log.h"

#include <cstring>

namespace {

// Position, three weights, four bone-index bytes, normal, one texture set.
constexpr uint32_t kSkinnedFvf = 0x100C | 0x10 | 0x100;

struct SkinnedVertex {
    float position[3];
    float weights[3];
    uint8_t bones[4];
    float normal[3];
    float uv[2];
};
static_assert(sizeof(SkinnedVertex) == 48);

ScenePack::Mesh MakeSkinnedMesh(const std::vector<SkinnedVertex>& vertices,
                                const std::vector<std::pair<std::string, int>>& bones)
{
    ScenePack::Mesh mesh;
    mesh.set_vertexformat(int32_t(kSkinnedFvf));
    mesh.set_numvertices(int32_t(vertices.size()));
    mesh.set_vertices(std::string(reinterpret_cast<const char*>(vertices.data()), vertices.size() * 48));
    std::vector<uint16_t> indices = {0, 1, 2};
    mesh.set_numindices(3);
    mesh.set_indices(std::string(reinterpret_cast<const char*>(indices.data()), 6));
    for (const auto& [name, index] : bones) {
        auto* bone = mesh.add_bone();
        bone->set_name(name);
        bone->set_index(index);
    }
    return mesh;
}

D3DXVECTOR3 PositionOf(const Mesh& mesh, uint32_t vertex, uint32_t offset = 0)
{
    D3DXVECTOR3 p;
    const auto* data = static_cast<const uint8_t*>(mesh.m_pVertexBuffer->Lock(false));
    std::memcpy(&p, data + vertex * mesh.m_dwStride + offset, 12);
    return p;
}

class SkinningTest : public testing::Test {
protected:
    Object* AddBone(const std::string& name)
    {
        auto* bone = new Object(name);
        D3DXMatrixIdentity(&bone->m_mWorld);
        m_Scene.AddObject(bone);
        return bone;
    }

    // A geometry object of the given meshes with CPU copies of their buffers.
    GeomObject* AddSkinned(const std::vector<ScenePack::Mesh>& meshes)
    {
        ScenePack::GeomObject pack;
        *pack.mutable_object() = MakeProperties("Skin", {{0, Identity()}});
        auto* frame = pack.add_meshframe();
        frame->set_time(0);
        for (const ScenePack::Mesh& mesh : meshes)
            *frame->add_mesh() = mesh;
        auto* object = new GeomObject(pack, false);
        m_Scene.AddObject(object);
        for (Mesh* mesh : object->m_Meshes) {
            const std::vector<uint8_t>& data = *mesh->m_pVertexData;
            mesh->m_pVertexBuffer = std::make_shared<CManagedVertexBuffer>(nullptr, UINT(data.size()), mesh->m_dwFVF, 0,
                                                                           D3DPOOL_DEFAULT, false, "test");
            std::memcpy(mesh->m_pVertexBuffer->Lock(true), data.data(), data.size());
        }
        D3DXMatrixIdentity(&object->m_mWorld);
        return object;
    }

    ManualSceneClock m_Clock;
    Scene m_Scene;
};

TEST_F(SkinningTest, VerticesBlendTheirBonesAsComputedByHand)
{
    Object* bone3 = AddBone("Bone3");
    Object* bone7 = AddBone("Bone7");
    GeomObject* object = AddSkinned({MakeSkinnedMesh(
        {
            {{1, 2, 3}, {0.5f, 0.3f, 0.2f}, {3, 7, 255, 255}, {1, 0, 0}, {0.25f, 0.75f}},
            {{1, 2, 3}, {0.4f, 0.6f, 0.0f}, {255, 3, 255, 255}, {0, 0, 1}, {0, 0}}, // first slot unused
            {{4, 5, 6}, {1, 0, 0}, {255, 255, 255, 255}, {0, 1, 0}, {0, 0}}, // no bone at all
        },
        {{"Bone3", 3}, {"Bone7", 7}})});
    SkeletalAnimationModifierSSE modifier(&m_Scene);
    EXPECT_STREQ(modifier.GetTypeName(), "SkeletalAnimationModifierSSE");
    modifier.Apply(object); // binds against the current transforms
    EXPECT_EQ(modifier.m_nBoneCount, 8);

    bone3->m_mWorld = Translation(10, 0, 0);
    D3DXMatrixRotationZ(&bone7->m_mWorld, D3DX_PI / 2);
    m_Clock.Advance(0.04);
    modifier.Apply(object);
    const Mesh& mesh = *object->m_Meshes[0];
    // (0.5 (11, 2, 3) + 0.3 (-2, 1, 3)) / 0.8: the weights of the used slots only.
    ExpectVectorNear(PositionOf(mesh, 0), D3DXVECTOR3((5.5f - 0.6f) / 0.8f, (1.0f + 0.3f) / 0.8f, 3.0f));
    // The normal takes the rows as they are: 0.5 (1, 0, 0) + 0.3 (0, 1, 0), not normalised.
    ExpectVectorNear(PositionOf(mesh, 0, 12), D3DXVECTOR3(0.5f, 0.3f, 0.0f));
    float uv[2];
    std::memcpy(uv, static_cast<const uint8_t*>(mesh.m_pVertexBuffer->Lock(false)) + 24, 8);
    EXPECT_FLOAT_EQ(uv[1], 0.75f);
    // The used slot is found behind an unused one; the palette is never read at 255.
    ExpectVectorNear(PositionOf(mesh, 1), D3DXVECTOR3(11, 2, 3));
    ExpectVectorNear(PositionOf(mesh, 2), D3DXVECTOR3(4, 5, 6));
    ExpectMatrixNear(object->m_mWorld, Identity());
}

TEST_F(SkinningTest, MeshesWithoutBonesAreReportedAndKept)
{
    AddBone("Bone0");
    const SkinnedVertex v = {{1, 0, 0}, {1, 0, 0}, {0, 255, 255, 255}, {0, 0, 1}, {0, 0}};
    GeomObject* object = AddSkinned({MakeSkinnedMesh({v, v, v}, {{"Bone0", 0}}), MakeQuadMesh()});
    const size_t mark = MainLog.GetText().size();
    SkeletalAnimationModifierSSE modifier(&m_Scene);
    modifier.Apply(object);
    EXPECT_NE(MainLog.GetText().find("Error: mesh 1 of object Skin doesn't contain bones!", mark), std::string::npos);
    EXPECT_EQ(modifier.m_SkinMeshes.size(), 1u);
    m_Clock.Advance(0.04);
    modifier.Apply(object);
    ExpectVectorNear(PositionOf(*object->m_Meshes[1], 1), D3DXVECTOR3(1, 0, 0));
}

TEST_F(SkinningTest, UnknownAndDoubledBonesAreReportedAndUnboundOnesAreIdentity)
{
    Object* bone = AddBone("Bone5");
    bone->m_mWorld = Translation(0, 0, 1);
    const SkinnedVertex v = {{1, 1, 1}, {0.5f, 0.5f, 0}, {5, 9, 255, 255}, {0, 0, 1}, {0, 0}};
    GeomObject* object =
        AddSkinned({MakeSkinnedMesh({v, v, v}, {{"Bone5", 5}, {"Ghost", 9}, {"Bone5", 5}, {"Bone5", 255}})});
    const size_t mark = MainLog.GetText().size();
    SkeletalAnimationModifierSSE modifier(&m_Scene);
    modifier.Apply(object);
    const std::string log = MainLog.GetText().substr(mark);
    EXPECT_NE(log.find("Error: can't find bone object Ghost"), std::string::npos);
    EXPECT_NE(log.find("Error: bone Bone5 with index 5 is already present!"), std::string::npos);
    EXPECT_NE(log.find("which marks an unused slot"), std::string::npos);
    EXPECT_EQ(modifier.m_Bones[5].bone, bone);
    bone->m_mWorld = Translation(0, 0, 3);
    m_Clock.Advance(0.04);
    modifier.Apply(object);
    // Bone 5 moved by 2; the unbound bone 9 holds the identity.
    ExpectVectorNear(PositionOf(*object->m_Meshes[0], 0), D3DXVECTOR3(1, 1, 2));
}

TEST_F(SkinningTest, PausedClockLeavesTheVerticesButNotTheTransform)
{
    Object* bone = AddBone("Bone0");
    const SkinnedVertex v = {{1, 0, 0}, {1, 0, 0}, {0, 255, 255, 255}, {0, 0, 1}, {0, 0}};
    GeomObject* object = AddSkinned({MakeSkinnedMesh({v, v, v}, {{"Bone0", 0}})});
    SkeletalAnimationModifierSSE modifier(&m_Scene);
    modifier.Apply(object);
    bone->m_mWorld = Translation(5, 0, 0);
    object->m_mWorld = Translation(1, 1, 1);
    modifier.Apply(object); // no time has passed
    ExpectMatrixNear(object->m_mWorld, Identity());
    ExpectVectorNear(PositionOf(*object->m_Meshes[0], 0), D3DXVECTOR3(1, 0, 0));
    m_Clock.Advance(0.04);
    modifier.Apply(object);
    ExpectVectorNear(PositionOf(*object->m_Meshes[0], 0), D3DXVECTOR3(6, 0, 0));
}

TEST_F(SkinningTest, CardSkinningPaletteFollowsTheBonesAndSkipsUnknownOnes)
{
    auto* bone = new Object(MakeProperties("Bone3", {{0, Translation(1, 0, 0)}}));
    m_Scene.AddObject(bone);
    const SkinnedVertex v = {{0, 0, 0}, {0.5f, 0.3f, 0.2f}, {3, 255, 7, 255}, {0, 0, 1}, {0, 0}};
    GeomObject* object = AddSkinned({MakeSkinnedMesh({v, v, v}, {{"Bone3", 3}, {"Ghost", 1}})});
    Mesh& mesh = *object->m_Meshes[0];
    bone->m_mWorld = Translation(5, 0, 0);
    const size_t mark = MainLog.GetText().size();
    mesh.SetBoneMatrices(nullptr, 1, m_Scene);
    mesh.SetBoneMatrices(nullptr, 1, m_Scene);
    const std::string log = MainLog.GetText().substr(mark);
    const std::string message = "Error: can't find bone object Ghost of mesh 0 of object Skin";
    ASSERT_NE(log.find(message), std::string::npos);
    EXPECT_EQ(log.find(message, log.find(message) + 1), std::string::npos) << "logged once, not every frame";

    const auto& palette = mesh.m_BoneState.palette;
    ASSERT_EQ(palette.size(), 12u);
    // Bound at x = 1, now at x = 5: moved by 4 along x (columns of the matrix as rows).
    EXPECT_EQ(palette[9], D3DXVECTOR4(1, 0, 0, 4));
    EXPECT_EQ(palette[10], D3DXVECTOR4(0, 1, 0, 0));
    // The unknown bone stays in place.
    EXPECT_EQ(palette[3], D3DXVECTOR4(1, 0, 0, 0));
    EXPECT_EQ(palette[5], D3DXVECTOR4(0, 0, 1, 0));

    const std::vector<uint8_t> info = mesh.MakeBoneInfo();
    ASSERT_EQ(info.size(), 48u);
    float weights[3];
    std::memcpy(weights, info.data(), 12);
    EXPECT_EQ(weights[0], 0.5f);
    EXPECT_EQ(weights[1], 0.0f) << "an unused slot has no weight";
    EXPECT_EQ(weights[2], 0.2f);
    EXPECT_EQ(std::vector<uint8_t>(info.begin() + 12, info.begin() + 16), (std::vector<uint8_t>{3, 0, 7, 0}));

    mesh.AppendBoneNameSuffix("_copy");
    EXPECT_EQ(mesh.m_Bones[0].name, "Bone3_copy");
    EXPECT_FALSE(mesh.m_BoneState.prepared);
}

TEST_F(SkinningTest, TheBoneInfoSwitchGivesSkinnedMeshesTheirStream)
{
    CRecordingDevice device;
    const RecordingDeviceScope scope(device);
    AddBone("Bone0");
    const SkinnedVertex v = {{0, 0, 0}, {0.5f, 0.5f, 0}, {0, 255, 255, 255}, {0, 0, 1}, {0, 0}};
    GeomObject* object = AddSkinned({MakeSkinnedMesh({v, v, v}, {{"Bone0", 0}}), MakeSkinnedMesh({v, v, v}, {})});
    Mesh& skinned = *object->m_Meshes[0];
    Mesh& plain = *object->m_Meshes[1];
    plain.m_SkinData.clear(); // a mesh of the object without blend data
    EXPECT_FALSE(HasBoneInfo(*object));
    skinned.m_BoneState.prepared = true;

    SetBoneInfo(*object, true, m_Scene);
    EXPECT_TRUE(HasBoneInfo(*object));
    EXPECT_TRUE(skinned.HasBoneInfo() && plain.HasBoneInfo());
    ASSERT_TRUE(skinned.m_BoneState.infoBuffer);
    EXPECT_EQ(skinned.m_BoneState.infoBuffer->GetSize(), 48u) << "16 bytes a vertex";
    EXPECT_FALSE(skinned.m_BoneState.prepared) << "the bones are looked up again";
    EXPECT_EQ(skinned.m_pBoneScene, &m_Scene);
    EXPECT_FALSE(plain.m_BoneState.infoBuffer) << "nothing to carry";
    EXPECT_FALSE(skinned.m_bCulling);
    EXPECT_FALSE(plain.m_bCulling);

    // Off again: the stream stays made for the next time.
    SetBoneInfo(*object, false, m_Scene);
    EXPECT_FALSE(HasBoneInfo(*object));
    EXPECT_TRUE(skinned.m_BoneState.infoBuffer);
    plain.m_bBoneInfo = true;
    EXPECT_FALSE(HasBoneInfo(*object)) << "every mesh must have it";

    GeomObject empty("Empty");
    EXPECT_TRUE(HasBoneInfo(empty));
}

} // namespace
