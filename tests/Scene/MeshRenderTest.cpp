// A mesh's draw call by call on a recording device: what reaches the index
// buffer (16 or 32 bits), the tangent stream of a bump technique, and the
// pass counts a material gives.
#include "DrawTestSupport.h"
#include "FoundTextures.h"
#include "MemoryStorage.h"
#include "MeshTestSupport.h"
#include "PackWriter.h"

#include "Graphics/EffectManager.h"
#include "Graphics/Material.h"
#include "Scene/Mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Renders small hand-built meshes on a recording device, then checks the logged calls and the
// bytes behind the bound buffers. MakeMaterial's map kinds decide which effect a material can
// match, and Read turns buffer bytes back into typed values. The tests open a recording scope,
// render, and count calls by the start of their text, so "DRAW" also counts "DRAW 4 0 2". The
// counts add up until ClearCalls, which is why loops that count calls clear them before each
// Render. The effect manager is shared by all tests and has to be removed after each one.
class MeshRenderTest : public ::testing::Test {
protected:
    void SetUp() override { UseAuthoredEffects(m_Effects); }
    // The manager is a singleton and would outlive the test. One test below installs effects of
    // its own, which must not reach the next.
    void TearDown() override { EffectManager::DeleteInstance(); }

    // A material of the authored effects with the given map kinds.
    std::shared_ptr<Material> MakeMaterial(const std::vector<std::string>& maps)
    {
        ScenePack::Material pack;
        pack.set_name("Stone");
        for (const std::string& kind : maps)
            PackWriter::AddTextureMap(pack, kind, 0, {kind + ".dds"});
        FoundTextures textures;
        return std::make_shared<Material>(pack, TextureImages{}, textures);
    }

    // count values of T at offset of the bytes behind a bound buffer.
    template <typename T>
    static std::vector<T> Read(const std::vector<BYTE>& data, UINT offset, size_t count)
    {
        // The result has count zeroed elements from the start, so a range past the end of the data
        // gives zeros instead of an out-of-bounds read, and a comparison with real data fails.
        std::vector<T> out(count);
        if (offset + count * sizeof(T) <= data.size())
            std::memcpy(out.data(), data.data() + offset, count * sizeof(T));
        return out;
    }

    // A fixture's members are destroyed after TearDown, so this storage is still alive when the
    // manager is deleted.
    Storage::CDiskStorage m_Effects;
    CRecordingDevice m_Device;
};

TEST_F(MeshRenderTest, IndicesKeepTheirWidthUpToTheDraw)
{
    // 70000 vertices; the last quad sits beyond the 16-bit range, as a
    // tangent split leaves it.
    std::vector<PlainVertex> many(70000);
    // The pack holds 16-bit indices and cannot name vertex 69996. The mesh is therefore built with
    // a valid triangle, and its 32-bit list is replaced afterwards.
    Mesh large(MakePackMesh(many, {0, 1, 2}), "Terrain", 0, false, false);
    *large.m_pIndexData = {69996, 69997, 69998, 69996, 69998, 69999};
    // The constructor counted one triangle from the pack. The replaced list has 6 indices, so the
    // count must be set to 2 by hand to match it.
    large.m_dwTriangleCount = 2;
    Mesh small(MakeQuadMesh(), "Rock", 0, false, false);

    RecordingDeviceScope scope(m_Device);
    struct Case {
        Mesh* mesh;
        const char* draw;
        std::vector<uint32_t> indices;
        UINT indexSize;
    } cases[] = {
        {&large, "DRAW 70000 0 2", {69996, 69997, 69998, 69996, 69998, 69999}, 4},
        {&small, "DRAW 4 0 2", {0, 1, 2, 0, 2, 3}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        m_Device.ClearCalls();
        c.mesh->Render(&m_Device);
        // The full text fixes the vertex and triangle counts. Together with the next check, it
        // also rules out a second draw with other numbers.
        EXPECT_EQ(m_Device.Count(c.draw), 1u);
        EXPECT_EQ(m_Device.Count("DRAW"), 1u);
        ASSERT_NE(m_Device.m_pIndices, nullptr);
        const std::vector<BYTE>& bytes = static_cast<CFakeIndexBuffer*>(m_Device.m_pIndices)->m_Data;
        // A byte offset, not an index count: the mesh's indices may begin anywhere in the bound
        // buffer.
        const UINT offset = c.mesh->m_pIndexBuffer->GetOffset();
        EXPECT_EQ(c.mesh->m_pIndexBuffer->GetElementSize(), c.indexSize);
        std::vector<uint32_t> drawn;
        if (c.indexSize == 4) {
            drawn = Read<uint32_t>(bytes, offset, 6);
        } else {
            // Each 16-bit index is widened, so both widths compare against the same 32-bit list.
            for (uint16_t index : Read<uint16_t>(bytes, offset, 6))
                drawn.push_back(index);
        }
        EXPECT_EQ(drawn, c.indices);
    }
}

// The pools upload a mesh's own index list and vertices (smoothed where the
// mesh smooths its normals) without keeping copies, and build them again
// from those after a device reset.
TEST_F(MeshRenderTest, PoolsDrawTheMeshOwnListsAlsoAfterAReset)
{
    // Two triangles folded along a shared edge: smoothing changes their normals.
    const std::vector<PlainVertex> folded = {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0},
                                             {0, 1, 0, 0, 0, 1, 0, 1}, {0, 0, 0, 1, 0, 0, 0, 0},
                                             {0, 1, 0, 1, 0, 0, 0, 1}, {0, 0, 1, 1, 0, 0, 1, 0}};
    Mesh plain(MakePackMesh(folded, {0, 2, 1, 3, 5, 4}), "Plain", 0, false, false);
    // Vertices 0 and 3 share a position, as do 2 and 4, but their normals point along z and x.
    // Smoothing has something to blend there, while 1 and 5 have no partner.
    Mesh smoothed(MakePackMesh(folded, {0, 2, 1, 3, 5, 4}), "Smooth", 0, false, true);
    // Guards the test's premise: if smoothing changed nothing, uploading the wrong one of the two
    // vertex lists would go unnoticed.
    ASSERT_NE(smoothed.SelectVertexData(true), *smoothed.m_pVertexData);

    RecordingDeviceScope scope(m_Device);
    for (int round = 0; round < 2; ++round) {
        for (Mesh* mesh : {&plain, &smoothed}) {
            SCOPED_TRACE(mesh->m_sOwnerName + (round ? " after a reset" : ""));
            mesh->Render(&m_Device);
            EXPECT_TRUE(mesh->m_pIndexBuffer->IsShared());
            EXPECT_TRUE(mesh->m_pVertexBuffer->IsShared());
            ASSERT_NE(m_Device.m_Streams[0], nullptr);
            const std::vector<BYTE>& vertices = static_cast<CFakeVertexBuffer*>(m_Device.m_Streams[0])->m_Data;
            const std::vector<uint8_t>& shown = mesh->SelectVertexData(mesh->m_bSmoothNormals);
            // The pool's buffer holds more than one mesh, so only the range from this mesh's
            // offset, as long as its own list, is compared.
            EXPECT_EQ(Read<uint8_t>(vertices, mesh->m_pVertexBuffer->GetOffset(), shown.size()), shown);
            const std::vector<BYTE>& indices = static_cast<CFakeIndexBuffer*>(m_Device.m_pIndices)->m_Data;
            const std::vector<uint16_t> drawn = Read<uint16_t>(indices, mesh->m_pIndexBuffer->GetOffset(), 6);
            EXPECT_EQ(std::vector<uint32_t>(drawn.begin(), drawn.end()), *mesh->m_pIndexData);
        }
        // Both meshes have drawn by now and so have buffers in the pools. The second round then
        // checks what they draw after the reset.
        CDeviceStateManager::Instance()->ResetDevice(nullptr);
    }
}

TEST_F(MeshRenderTest, BumpTechniqueGetsTheTangentFramesOnStreamOne)
{
    Mesh bumped(MakeQuadMesh(), "Rock", 0, false, false);
    Mesh failed(MakeQuadMesh(), "Wall", 0, false, false);
    Mesh plain(MakeQuadMesh(), "Floor", 0, false, false);
    std::shared_ptr<Material> bump = MakeMaterial({"Diffuse", "Bump"});
    std::shared_ptr<Material> diffuse = MakeMaterial({"Diffuse"});
    // Both meshes share the bump material, so the failure flag is the only thing that sets them
    // apart in what they draw.
    bumped.m_pMaterial = failed.m_pMaterial = bump.get();
    plain.m_pMaterial = diffuse.get();
    // Set before the first Render, because the material still asks for tangents and only this flag
    // stands for frames that could not be computed.
    failed.m_bTangentFailure = true;

    RecordingDeviceScope scope(m_Device);
    bumped.Render(&m_Device);
    ASSERT_TRUE(bump->NeedsTangents());
    ASSERT_NE(bumped.GetTangents(), nullptr);
    EXPECT_EQ(m_Device.Count("STREAM 1 +"), 1u);
    EXPECT_EQ(m_Device.Count("STREAM 1 null"), 0u);
    // The stream holds the frames the mesh computed, one 32-byte record a vertex.
    const std::vector<TangentRecord>& frames = *bumped.GetTangents();
    ASSERT_EQ(frames.size(), bumped.m_dwVertexCount);
    ASSERT_NE(m_Device.m_Streams[1], nullptr);
    const std::vector<TangentRecord> bound =
        Read<TangentRecord>(static_cast<CFakeVertexBuffer*>(m_Device.m_Streams[1])->m_Data,
                            bumped.m_pTangentBuffer->GetOffset(), frames.size());
    // Compared byte by byte: the frames must arrive unchanged, not merely equal as floats. A
    // failure prints the vertex number.
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(std::memcmp(&bound[i], &frames[i], sizeof(TangentRecord)), 0) << i;
    EXPECT_EQ(m_Device.Count("DRAW"), 1u);

    // Without frames, or without a technique that asks for them, stream 1
    // is bound to nothing, and the mesh still draws.
    for (Mesh* mesh : {&failed, &plain}) {
        SCOPED_TRACE(mesh->m_sOwnerName);
        m_Device.ClearCalls();
        mesh->Render(&m_Device);
        EXPECT_EQ(m_Device.Count("STREAM 1 null"), 1u);
        EXPECT_EQ(m_Device.Count("STREAM 1 +"), 0u);
        EXPECT_EQ(m_Device.Count("DRAW 4 "), 1u);
        // No buffer was created at all, which is more than leaving one unbound.
        EXPECT_EQ(mesh->m_pTangentBuffer, nullptr);
    }
}

TEST_F(MeshRenderTest, PassCountDecidesHowOftenTheMeshIsDrawn)
{
    std::shared_ptr<Material> ready = MakeMaterial({"Diffuse"});
    // A material without an effect differs from no material: this one gives no draw, a null
    // pointer gives one.
    auto unmatched = std::make_shared<Material>(); // no map, so no effect
    struct Case {
        const char* name;
        Material* material;
        bool override;
        int32_t passes;
        size_t draws, fvf;
    } cases[] = {
        {"no material: one plain pass", nullptr, false, 0, 1, 1},
        {"the effect's pass brings its vertex shader", ready.get(), false, 0, 1, 0},
        {"override of two: the technique has one pass, the second none", ready.get(), true, 2, 2, 1},
        {"override of nothing", ready.get(), true, 0, 0, 0},
        {"negative override", ready.get(), true, -1, 0, 0},
        {"no effect found", unmatched.get(), false, 0, 0, 0},
    };
    RecordingDeviceScope scope(m_Device);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh(MakeQuadMesh(), "Rock", 0, false, false);
        mesh.m_pMaterial = c.material;
        // Four cases share one material, so both fields are written each time, even when the
        // override is off. Otherwise the previous case's override would remain.
        if (c.material) {
            c.material->m_bPassCountOverride = c.override;
            c.material->m_iPassCountOverride = c.passes;
        }
        m_Device.ClearCalls();
        mesh.Render(&m_Device);
        EXPECT_EQ(m_Device.Count("DRAW"), c.draws);
        // The mesh's format goes in for a pass without a vertex shader; a
        // pass that does not run sets nothing up either.
        EXPECT_EQ(m_Device.Count("FVF"), c.fvf);
        EXPECT_EQ(m_Device.Count("VS null"), c.fvf);
    }
}

TEST_F(MeshRenderTest, CallerWithItsOwnTechniqueKeepsItsStates)
{
    std::shared_ptr<Material> material = MakeMaterial({"Diffuse"});
    // With two passes asked for, a mesh that still followed the material after its switch is off
    // would draw twice instead of once.
    material->m_bPassCountOverride = true;
    material->m_iPassCountOverride = 2;
    RecordingDeviceScope scope(m_Device);
    struct Case {
        const char* name;
        bool setFvf, applyMaterial;
        size_t draws, fvf;
    } cases[] = {
        {"both switches set: the format for the pass beyond the technique's one", true, true, 2, 1},
        {"own technique: one draw, nothing set", false, false, 1, 0},
        {"own shaders, the mesh's format", true, false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh(MakeQuadMesh(), "Rock", 0, false, false);
        mesh.SetMaterial(material.get());
        mesh.m_bSetFVF = c.setFvf;
        mesh.m_bApplyMaterial = c.applyMaterial;
        m_Device.ClearCalls();
        mesh.Render(&m_Device);
        EXPECT_EQ(m_Device.Count("DRAW"), c.draws);
        EXPECT_EQ(m_Device.Count("FVF"), c.fvf);
        EXPECT_EQ(m_Device.Count("VS null"), c.fvf); // the fixed-function pipeline goes with the format
        // "VS null" is left out of the sum because clearing the vertex shader belongs to the
        // format. The third case has one such call and must still count no material calls.
        const size_t materialCalls = m_Device.Count("TEX") + m_Device.Count("PS") + m_Device.Count("VS set");
        EXPECT_EQ(materialCalls > 0, c.applyMaterial);
    }
}

TEST_F(MeshRenderTest, MeshesOfOnePoolShareOneStreamBindingAndDrawTheirOwnVertices)
{
    // The quads differ in place and size, so drawing the other mesh's vertices cannot pass the
    // byte comparison.
    Mesh first(MakeQuadMesh(0, 0, 1), "Rock", 0, false, false);
    Mesh second(MakeQuadMesh(5, 6, 2), "Rock", 1, false, false);
    std::shared_ptr<Material> material = MakeMaterial({"Diffuse"});
    std::shared_ptr<Material> bump = MakeMaterial({"Diffuse", "Bump"});
    RecordingDeviceScope scope(m_Device);
    struct Case {
        const char* name;
        Material* material;
        bool streamOffset; // the mesh's place in the pool on the stream, not in the base vertex
    } cases[] = {
        {"no material", nullptr, false},
        {"the pass's own vertex shader", material.get(), false},
        {"tangent frames on stream one", bump.get(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Mesh* mesh : {&first, &second}) {
            mesh->SetMaterial(c.material);
            m_Device.ClearCalls();
            mesh->Render(&m_Device);
            ASSERT_EQ(m_Device.Count("DRAW 4 "), 1u);
            const UINT offset = mesh->m_pVertexBuffer->GetOffset();
            ASSERT_EQ(offset % sizeof(PlainVertex), 0u);
            // A base vertex shifts the index for every stream, tangents included, so with frames
            // on stream one the mesh's place goes into stream 0's offset instead. For a mesh at
            // byte 128, that means offset 128 and base vertex 0; otherwise, offset 0 and base
            // vertex 128 / 32 = 4.
            const UINT bound = c.streamOffset ? offset : 0;
            EXPECT_EQ(m_Device.Count("STREAM 0 +" + std::to_string(bound) + "/32"), 1u);
            EXPECT_EQ(m_Device.m_iBaseVertex, c.streamOffset ? 0 : INT(offset / sizeof(PlainVertex)));
            // What the draw reads from its first vertex on is this mesh's quad.
            ASSERT_NE(m_Device.m_Streams[0], nullptr);
            // Both ways must arrive at the same byte: 128 + 0 * 32 or 0 + 4 * 32.
            const UINT start = bound + UINT(m_Device.m_iBaseVertex) * sizeof(PlainVertex);
            const std::vector<PlainVertex> drawn =
                Read<PlainVertex>(static_cast<CFakeVertexBuffer*>(m_Device.m_Streams[0])->m_Data, start, 4);
            EXPECT_EQ(std::memcmp(drawn.data(), mesh->m_pVertexData->data(), 4 * sizeof(PlainVertex)), 0);
        }
        // Different offsets mean at least one is not zero, so the checks above cannot all have
        // passed on zeros.
        EXPECT_NE(first.m_pVertexBuffer->GetOffset(), second.m_pVertexBuffer->GetOffset());
    }
}

TEST_F(MeshRenderTest, LightPassThatFindsNoLightIsNotDrawn)
{
    // A per-light effect of one pass: one draw for each enabled light.
    CMemoryStorage effects;
    effects.m_Files["OMNI.XML"] = "<Effect><Name>Omni_D</Name><Condition><Texture>Diffuse</Texture></Condition>"
                                  "<Technique><Name>OmniPass</Name><Pass/></Technique></Effect>";
    // The manager has to go before Instance is called with the in-memory storage, whose single
    // effect is then the one to be found.
    EffectManager::DeleteInstance();
    EffectManager::Instance(&effects);
    std::shared_ptr<Material> material = MakeMaterial({"Diffuse"});
    // The pattern fits the name Omni_D from the XML above and is set before the first Render.
    material->m_Effect.m_sEffectPattern = "Omni.*";
    Mesh mesh(MakeQuadMesh(), "Rock", 0, false, false);
    mesh.m_pMaterial = material.get();

    RecordingDeviceScope scope(m_Device);
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    struct Case {
        const char* name;
        BOOL slotOn;
        size_t draws;
    } cases[] = {{"the light is there", TRUE, 1}, {"the counted light is gone from its slot", FALSE, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        states->m_Lights[4].enabled = c.slotOn;
        // The count stays at 1 in both cases. In the second it promises a light that slot 4 no
        // longer has, so the pass is counted but must not draw.
        states->m_uEnabledLights = 1;
        m_Device.ClearCalls();
        mesh.Render(&m_Device);
        // Without this, zero draws in the second case could simply mean that the effect was never
        // treated as a per-light one.
        ASSERT_TRUE(material->m_Effect.m_bOmniPass);
        EXPECT_EQ(m_Device.Count("DRAW"), c.draws);
    }
    // The state manager is shared beyond this test, so the light and the count are put back to off
    // and zero.
    states->m_Lights[4].enabled = FALSE;
    states->m_uEnabledLights = 0;
}

} // namespace
