// Loading packs through the main storage: progress steps, object linking,
// ambient colour, excluded lights, occluders and billboards, duplicate names,
// and packs that are missing, truncated or corrupt.
#include "FoundTextures.h"
#include "MeshTestSupport.h"
#include "SceneTestSupport.h"

#include "TempFolder.h"
#include "WorkingFolder.h"

#include "Graphics/Material.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/LightList.h"
#include "Scene/Octree.h"
#include "Scene/SceneEnvironment.h"
#include "Scene/Light.h"
#include "Scene/Scene.h"
#include "Scene/StorageFileInputStream.h"
#include "Utils/DiskStorage.h"
#include "Utils/Log.h"
#include "Utils/MainStorage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

namespace {

class SceneLoadTest : public ::testing::Test {
protected:
    SceneLoadTest()
        : m_Folder("quellmoor-scene-load")
        , m_Storage(m_Folder.WindowsPath())
    {
        Storage::CMainStorage::GetInstance()->Mount(&m_Storage, true);
    }
    ~SceneLoadTest() override { Storage::CMainStorage::GetInstance()->Unmount(&m_Storage); }

    std::string Serialize(const ScenePack::Scene& pack)
    {
        std::string bytes;
        EXPECT_TRUE(PackWriter::SerializePack(pack, &bytes));
        return bytes;
    }

    static void AddGeom(ScenePack::Scene& pack, const std::string& name, const std::string& parent = "")
    {
        auto* object = PackWriter::AddGeomObject(pack, name, parent);
        PackWriter::AddMatrixFrame(*object->mutable_object(), 0, Identity());
        *PackWriter::AddMeshFrame(*object, 0)->add_mesh() = MakeQuadMesh();
    }

    // 2 images, 3 materials, 1 light, 4 geometry objects, 2 cameras.
    ScenePack::Scene MakeFixture()
    {
        ScenePack::Scene pack;
        PackWriter::AddTextureImage(pack, "Grass.dds", "grass");
        PackWriter::AddTextureImage(pack, "Bark.dds", "bark");
        for (const char* name : {"Grass", "Bark", "Glass"})
            PackWriter::AddMaterial(pack, name, D3DXCOLOR(1, 1, 1, 1), D3DXCOLOR(0, 0, 0, 1), D3DXCOLOR(0, 0, 0, 1),
                                    D3DXCOLOR(0, 0, 0, 1), 1, false);
        auto* light = PackWriter::AddLight(pack, "Moon", ScenePack::Light::DIRECTIONAL, D3DXCOLOR(1, 1, 1, 1),
                                           D3DXCOLOR(1, 1, 1, 1), D3DXCOLOR(0, 0, 0, 1));
        PackWriter::AddMatrixFrame(*light->mutable_object(), 0, Identity());
        light->add_excludedobject("Rock");
        AddGeom(pack, "Ground");
        AddGeom(pack, "Rock", "Ground");
        AddGeom(pack, "bb2_Leaf");
        AddGeom(pack, "WallOccluder");
        D3DXMATRIX projection;
        D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 1.0f, 1, 100);
        for (const char* name : {"Camera01", "Camera02"}) {
            auto* camera = PackWriter::AddCamera(pack, name, projection);
            PackWriter::AddMatrixFrame(*camera->mutable_object(), 0, Identity());
        }
        auto* ambient = pack.mutable_environment()->mutable_ambient();
        PackWriter::SetColor(ambient, D3DXCOLOR(0.5f, 1.2f, -0.1f, 0.3f));
        pack.mutable_environment()->add_ambientexcludedobject("Ground");
        return pack;
    }

    TempFolder m_Folder;
    Storage::CDiskStorage m_Storage;
};

TEST_F(SceneLoadTest, BuildsThePackAndReportsEveryItem)
{
    m_Folder.Write("Fixture.SSS", Serialize(MakeFixture()));
    Scene scene;
    RecordingProgress progress;
    scene.Load("Fixture.SSS", &progress);

    ASSERT_EQ(progress.m_Steps.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(progress.m_Steps[i], std::make_pair(i, 12));

    GeomObject* ground = scene.FindGeomObject("Ground");
    GeomObject* rock = scene.FindGeomObject("Rock");
    ASSERT_TRUE(ground && rock);
    EXPECT_EQ(rock->m_pParent, ground);
    EXPECT_EQ(ground->m_pParent, scene.m_pRoot);
    EXPECT_EQ(scene.m_dwAmbientColor, 0xFF80FF00u);
    EXPECT_FALSE(ground->m_bAmbientOverride);
    EXPECT_TRUE(rock->m_bAmbientOverride);
    EXPECT_EQ(rock->m_dwAmbient, 0xFF80FF00u);
    ASSERT_EQ(rock->m_ExcludingLights.size(), 1u);
    EXPECT_EQ(rock->m_ExcludingLights[0]->m_sName, "Moon");
    EXPECT_TRUE(ground->m_ExcludingLights.empty());

    GeomObject* leaf = scene.FindGeomObject("bb2_Leaf");
    ASSERT_NE(leaf, nullptr);
    EXPECT_TRUE(leaf->m_bBillboard);
    EXPECT_FALSE(leaf->m_bCameraFacing);
    GeomObject* wall = scene.FindGeomObject("WallOccluder");
    ASSERT_NE(wall, nullptr);
    EXPECT_FALSE(wall->m_bVisible);
    EXPECT_FALSE(wall->m_bOccludable);
    EXPECT_EQ(scene.m_pOccluders->GetOccluders().size(), 1u);

    EXPECT_EQ(scene.m_pCurrentCamera, scene.FindCamera("Camera01"));
    EXPECT_EQ(scene.FindCamera("Ground"), nullptr);
    EXPECT_EQ(scene.FindObject("Ground", Object::TYPE_OBJECT), ground);
    ASSERT_EQ(scene.m_Lights.size(), 1u);
    EXPECT_TRUE(scene.m_Lights[0]->m_bEnabled);
    EXPECT_EQ(scene.m_Lights[0]->m_nIndex, 0);
    EXPECT_EQ(scene.m_RenderQueue.size(), 4u);
    EXPECT_TRUE(scene.m_ParsedPacks.empty());

    // A frame runs over the loaded scene.
    scene.Update();
}

TEST_F(SceneLoadTest, TruncatedOrCorruptPacksBuildNothing)
{
    const std::string good = Serialize(MakeFixture());
    std::string flipped = good;
    flipped[0] = char(0xFF);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"Half.SSS", good.substr(0, good.size() / 2)},
        {"Tail.SSS", good.substr(0, good.size() - 1)},
        {"Flipped.SSS", flipped},
        {"Noise.SSS", std::string(4096, char(0xA5))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_Folder.Write(c.name, c.bytes);
        Scene scene;
        RecordingProgress progress;
        const size_t mark = MainLog.GetText().size();
        scene.Load(c.name, &progress);
        const std::string log = MainLog.GetText().substr(mark);
        EXPECT_NE(log.find(std::string("FAILED to parse scene file: ") + c.name + "\n"), std::string::npos) << log;
        EXPECT_TRUE(scene.m_Objects.empty());
        EXPECT_TRUE(scene.m_RenderQueue.empty());
        EXPECT_TRUE(progress.m_Steps.empty());
        scene.Update();
    }
}

// A pack the parse on every core refuses is read again in one piece, and
// built as that parse reads it: here, the objects before a zero tag.
TEST_F(SceneLoadTest, PackRefusedByTheParallelParseIsReadAgainInOnePiece)
{
    ScenePack::Scene first, second;
    AddGeom(first, "Ground");
    AddGeom(first, "Rock");
    AddGeom(second, "Tree");
    m_Folder.Write("Zero.SSS", Serialize(first) + std::string(1, '\0') + Serialize(second));
    Scene scene;
    scene.Load("Zero.SSS", nullptr);
    EXPECT_EQ(scene.m_Objects.size(), 2u);
    EXPECT_EQ(scene.m_Objects.count("Ground") + scene.m_Objects.count("Rock"), 2u);
}

TEST_F(SceneLoadTest, MissingPackIsLoggedAndLeavesTheSceneAlone)
{
    Scene scene;
    const size_t mark = MainLog.GetText().size();
    scene.Load("Nowhere.SSS", nullptr);
    scene.Load("Nowhere.SSS", nullptr);
    const std::string log = MainLog.GetText().substr(mark);
    const std::string line = "FAILED to load scene file: Nowhere.SSS\n";
    const size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find(line, first + 1), std::string::npos);
    EXPECT_TRUE(scene.m_Objects.empty());
}

TEST_F(SceneLoadTest, PackThatWasMissingIsTriedAgain)
{
    Scene scene;
    scene.Load("Later.SSS", nullptr);
    EXPECT_TRUE(scene.m_Objects.empty());
    m_Folder.Write("Later.SSS", Serialize(MakeFixture()));
    scene.Load("Later.SSS", nullptr);
    EXPECT_NE(scene.FindGeomObject("Rock"), nullptr);
}

TEST_F(SceneLoadTest, BadRecordIsLeftOutAndTheRestBuilt)
{
    ScenePack::Scene pack = MakeFixture();
    // Rock's mesh claims one vertex more than its bytes hold.
    pack.mutable_geomobject(1)->mutable_meshframe(0)->mutable_mesh(0)->set_numvertices(5);
    m_Folder.Write("Spoilt.SSS", Serialize(pack));
    Scene scene;
    const size_t mark = MainLog.GetText().size();
    scene.Load("Spoilt.SSS", nullptr);
    const std::string log = MainLog.GetText().substr(mark);
    EXPECT_NE(log.find("Scene pack Spoilt.SSS: object 'Rock' mesh frame 0 mesh 0"), std::string::npos) << log;
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;
    EXPECT_EQ(scene.FindGeomObject("Rock"), nullptr);
    for (const char* name : {"Ground", "bb2_Leaf", "WallOccluder", "Moon", "Camera01", "Camera02"})
        EXPECT_NE(scene.FindObject(name, Object::TYPE_OBJECT), nullptr) << name;
}

TEST_F(SceneLoadTest, ParentLinksThatCloseACycleAreRefused)
{
    ScenePack::Scene pack;
    AddGeom(pack, "A", "C");
    AddGeom(pack, "B", "A");
    AddGeom(pack, "C", "B");
    AddGeom(pack, "Self", "Self");
    m_Folder.Write("Cycle.SSS", Serialize(pack));
    Scene scene;
    const size_t mark = MainLog.GetText().size();
    scene.Load("Cycle.SSS", nullptr);
    EXPECT_NE(MainLog.GetText().substr(mark).find("would close a cycle"), std::string::npos);
    // Every object hangs below the root, so every walk over the tree ends.
    for (const char* name : {"A", "B", "C", "Self"}) {
        const Object* object = scene.FindObject(name, Object::TYPE_OBJECT);
        ASSERT_NE(object, nullptr) << name;
        int depth = 0;
        while (object && object != scene.m_pRoot && depth < 10) {
            object = object->m_pParent;
            ++depth;
        }
        EXPECT_EQ(object, scene.m_pRoot) << name;
    }
    EXPECT_EQ(scene.FindGeomObject("B")->m_pParent, scene.FindGeomObject("A"));
    scene.m_pRoot->SetVisible(false, true);
    scene.Update();
}

TEST_F(SceneLoadTest, LoadCallbacksRunAroundTheItemsTheirPatternNames)
{
    m_Folder.Write("Fixture.SSS", Serialize(MakeFixture()));
    Scene scene;
    std::vector<std::pair<std::string, bool>> calls;
    for (const char* pattern : {"Ro.*", "Moon", "Grass", "Camera02"})
        scene.m_LoadCallbacks[pattern] = [&calls, pattern](bool before) { calls.emplace_back(pattern, before); };
    scene.Load("Fixture.SSS", nullptr);
    // Materials, lights, geometry objects, cameras; whole names only.
    const std::vector<std::pair<std::string, bool>> expected = {{"Grass", true},    {"Grass", false},   {"Moon", true},
                                                                {"Moon", false},    {"Ro.*", true},     {"Ro.*", false},
                                                                {"Camera02", true}, {"Camera02", false}};
    EXPECT_EQ(calls, expected);
}

TEST_F(SceneLoadTest, RemovedObjectLeavesEveryPartOfTheScene)
{
    m_Folder.Write("Fixture.SSS", Serialize(MakeFixture()));
    Scene scene;
    scene.Load("Fixture.SSS", nullptr);
    GeomObject* ground = scene.FindGeomObject("Ground");
    GeomObject* rock = scene.FindGeomObject("Rock");
    GeomObject* wall = scene.FindGeomObject("WallOccluder");
    auto* moon = static_cast<Light*>(scene.FindObject("Moon", Object::TYPE_LIGHT));
    Camera* camera = scene.FindCamera("Camera01");
    ASSERT_TRUE(ground && rock && wall && moon && camera);
    scene.Update();
    ASSERT_EQ(scene.m_pLightList->m_Applied.size(), 1u);
    // Ground sits in the octree too.
    scene.m_pOctree->m_Entries.push_back(new COctreeEntry{ground});
    scene.m_pOctree->m_pRoot->m_Objects.push_back(scene.m_pOctree->m_Entries.back());
    ground->m_pOctree = scene.m_pOctree.get();

    std::unique_ptr<Object> removed = scene.RemoveObject(ground);
    ASSERT_EQ(removed.get(), ground);
    EXPECT_EQ(scene.FindGeomObject("Ground"), nullptr);
    EXPECT_EQ(std::count(scene.m_pRoot->m_Children.begin(), scene.m_pRoot->m_Children.end(), ground), 0);
    EXPECT_EQ(ground->m_pParent, nullptr);
    EXPECT_EQ(rock->m_pParent, scene.m_pRoot); // its child stays in the scene
    EXPECT_TRUE(ground->m_Children.empty());
    EXPECT_TRUE(scene.m_pOctree->m_Entries.empty());
    EXPECT_TRUE(scene.m_pOctree->m_pRoot->m_Objects.empty());
    EXPECT_EQ(ground->m_pOctree, nullptr);
    EXPECT_EQ(scene.m_RenderQueue.size(), 3u);
    for (const RenderQueueObjectPart* part : scene.m_RenderQueue)
        EXPECT_NE(static_cast<const GeomObjectPart*>(part)->m_pOwner, ground);

    const std::unique_ptr<Object> light = scene.RemoveObject(moon);
    EXPECT_TRUE(scene.m_Lights.empty());
    EXPECT_TRUE(scene.m_pLightList->m_Lights.empty());
    EXPECT_TRUE(scene.m_pLightList->m_Applied.empty());
    EXPECT_TRUE(rock->m_ExcludingLights.empty());

    scene.RemoveObject(wall); // dropped: freed at once
    EXPECT_TRUE(scene.m_pOccluders->GetOccluders().empty());
    EXPECT_EQ(scene.RemoveObject(camera).get(), camera);
    EXPECT_EQ(scene.m_pCurrentCamera, nullptr);
    // Not the scene's (any more): nothing to hand over.
    EXPECT_EQ(scene.RemoveObject(ground), nullptr);
    EXPECT_EQ(scene.RemoveObject(scene.m_pRoot), nullptr);
    scene.Update();
}

TEST_F(SceneLoadTest, MaterialMapsChooseTheMeshCoordinateSets)
{
    // Two coordinate sets: the first runs u along x, the second along y.
    struct TwoSetVertex {
        float x, y, z, nx, ny, nz, u0, v0, u1, v1;
    };
    const std::vector<TwoSetVertex> vertices = {
        {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0, 0, 1}, {0, 1, 0, 0, 0, 1, 0, 1, 1, 0}};
    ScenePack::Mesh twoSets;
    twoSets.set_materialname("Bumpy");
    twoSets.set_vertexformat(0x212);
    twoSets.set_numvertices(3);
    twoSets.set_vertices(std::string(reinterpret_cast<const char*>(vertices.data()), sizeof(TwoSetVertex) * 3));
    const uint16_t indices[] = {0, 1, 2};
    twoSets.set_numindices(3);
    twoSets.set_indices(std::string(reinterpret_cast<const char*>(indices), 6));
    ScenePack::Mesh oneSet = MakeQuadMesh();
    oneSet.set_materialname("Lit");

    ScenePack::Scene pack;
    for (const char* name : {"Bumpy", "Lit"}) {
        ScenePack::Material* material =
            PackWriter::AddMaterial(pack, name, D3DXCOLOR(1, 1, 1, 1), D3DXCOLOR(0, 0, 0, 1), D3DXCOLOR(0, 0, 0, 1),
                                    D3DXCOLOR(0, 0, 0, 1), 1, false);
        PackWriter::AddTextureMap(*material, std::string(name) == "Bumpy" ? "Bump" : "Light", 1, {"None.dds"});
    }
    for (const auto& [name, mesh] : {std::make_pair("Rock", &twoSets), std::make_pair("Wall", &oneSet)}) {
        auto* object = PackWriter::AddGeomObject(pack, name, "");
        PackWriter::AddMatrixFrame(*object->mutable_object(), 0, Identity());
        *PackWriter::AddMeshFrame(*object, 0)->add_mesh() = *mesh;
    }
    m_Folder.Write("Maps.SSS", Serialize(pack));
    FoundTextures textures;
    Scene::Materials.create = [&textures](const ScenePack::Material& material, const Scene::ImageMap& images, Scene&) {
        return std::make_shared<Material>(material, images, textures);
    };
    Scene scene;
    scene.Load("Maps.SSS", nullptr);
    Scene::Materials = {};

    // The bump map reads the second set: the tangents follow its u, along y.
    Mesh& rock = *scene.FindGeomObject("Rock")->m_Meshes[0];
    rock.UpdateTangentSpace();
    const std::vector<TangentRecord>* tangents = rock.GetTangents();
    ASSERT_NE(tangents, nullptr);
    EXPECT_NEAR((*tangents)[0].tangent[0], 0.0f, 1e-4f);
    EXPECT_NEAR((*tangents)[0].tangent[1], 1.0f, 1e-4f);

    // A mesh with one set makes its material's light map read that one.
    const Material& lit = *scene.FindMaterial("Lit");
    EXPECT_EQ(lit.m_Effect.m_Light.GetTexCoordIndex(), 0u);
    EXPECT_TRUE(lit.m_Effect.m_Light.m_bDirty);
    EXPECT_EQ(scene.FindMaterial("Bumpy")->m_Effect.m_Bump.GetTexCoordIndex(), 1u);
}

TEST_F(SceneLoadTest, DuplicateNamesKeepTheFirstObject)
{
    ScenePack::Scene pack;
    AddGeom(pack, "Twin");
    AddGeom(pack, "Twin");
    m_Folder.Write("Twins.SSS", Serialize(pack));
    Scene scene;
    const size_t mark = MainLog.GetText().size();
    scene.Load("Twins.SSS", nullptr);
    EXPECT_NE(MainLog.GetText().substr(mark).find("ERROR: object \"Twin\" already exists in the scene!\n"),
              std::string::npos);
    EXPECT_EQ(scene.m_Objects.count("Twin"), 1u);
    EXPECT_EQ(scene.m_RenderQueue.size(), 1u);
    EXPECT_EQ(scene.m_Unnamed.size(), 1u);
}

TEST_F(SceneLoadTest, ParsingAnotherPackChangesTheReportedTotal)
{
    m_Folder.Write("Fixture.SSS", Serialize(MakeFixture()));
    ScenePack::Scene small;
    AddGeom(small, "Bat");
    m_Folder.Write("Bat.SSS", Serialize(small));
    Scene scene;
    EXPECT_EQ(scene.ParseSceneFile("Fixture.SSS"), 12);
    EXPECT_EQ(scene.ParseSceneFile("Bat.SSS"), 1);
    RecordingProgress progress;
    scene.Load("Fixture.SSS", &progress);
    ASSERT_EQ(progress.m_Steps.size(), 12u);
    EXPECT_EQ(progress.m_Steps.back(), std::make_pair(11, 1));
}

TEST(SceneNames, SanitizingAndLightNumbering)
{
    EXPECT_EQ(Scene::SanitizeName("Moon light.01"), "Moon_light_01");
    Scene scene;
    std::vector<Light*> lights;
    for (const char* name : {"A", "B", "C"}) {
        ScenePack::Light pack;
        *pack.mutable_object() = MakeProperties(name, {{0, Identity()}});
        pack.set_type(ScenePack::Light::POINT);
        lights.push_back(new Light(pack));
        scene.AddObject(lights.back());
    }
    lights[1]->m_bEnabled = false;
    scene.RenumberLights();
    EXPECT_EQ(lights[0]->m_nIndex, 0);
    EXPECT_EQ(lights[1]->m_nIndex, -1);
    EXPECT_EQ(lights[2]->m_nIndex, 1);
}

} // namespace

namespace {

TEST_F(SceneLoadTest, PatternsPickObjectsAndSmoothing)
{
    m_Folder.Write("Fixture.SSS", Serialize(MakeFixture()));
    Scene scene;
    scene.m_SmoothingPatterns = {"Ro.*"};
    scene.Load("Fixture.SSS", nullptr);
    EXPECT_TRUE(scene.IsSmoothedName("Rock"));
    EXPECT_FALSE(scene.IsSmoothedName("Big Rock"));
    EXPECT_TRUE(scene.FindGeomObject("Rock")->m_Meshes[0]->m_bSmoothNormals);
    EXPECT_FALSE(scene.FindGeomObject("Ground")->m_Meshes[0]->m_bSmoothNormals);
    const std::vector<GeomObject*> found = scene.FindObjects(".*o.*");
    ASSERT_EQ(found.size(), 2u); // cameras and the light are not geometry
    EXPECT_EQ(found[0]->m_sName, "Ground");
    EXPECT_EQ(found[1]->m_sName, "Rock");
}

TEST_F(SceneLoadTest, StreamHandsOutTheFileAndStopsAtItsEnd)
{
    m_Folder.Write("Bytes.bin", "0123456789");
    Storage::IStorageFile* file = Storage::CMainStorage::GetInstance()->Open("Bytes.bin");
    ASSERT_NE(file, nullptr);
    {
        StorageFileInputStream stream(file);
        EXPECT_TRUE(stream.Skip(3));
        const void* data = nullptr;
        int size = 0;
        ASSERT_TRUE(stream.Next(&data, &size));
        EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), "3456789");
        stream.BackUp(2);
        EXPECT_EQ(stream.ByteCount(), 8);
        EXPECT_FALSE(stream.Skip(2)); // exactly what remains
        ASSERT_TRUE(stream.Next(&data, &size));
        EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), "89");
        EXPECT_FALSE(stream.Next(&data, &size));
        EXPECT_EQ(stream.ByteCount(), 10);
    }
    Storage::CMainStorage::GetInstance()->Close(file);
}

} // namespace

namespace {

TEST_F(SceneLoadTest, TexturesFolderBesideThePackIsMountedOnlyWhileItLoads)
{
    const WorkingFolder inFolder(m_Folder.Path());
    std::filesystem::create_directory("Fixture.textures");
    std::ofstream("Fixture.textures/Loose.dds") << "loose";
    m_Folder.Write("Fixture.SSS", Serialize(MakeFixture()));

    int seen = 0;
    Scene::Materials.create = [&seen](const ScenePack::Material&, const Scene::ImageMap& images, Scene&) {
        Storage::CMainStorage* storage = Storage::CMainStorage::GetInstance();
        if (Storage::IStorageFile* file = storage->Open("Loose.dds")) {
            ++seen;
            storage->Close(file);
        }
        EXPECT_EQ(images.size(), 2u);
        return std::shared_ptr<Material>();
    };
    Scene scene;
    scene.Load("Fixture.SSS", nullptr);
    Scene::Materials = {};
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(Storage::CMainStorage::GetInstance()->Open("Loose.dds"), nullptr);
}

TEST(SceneEnvironmentTest, TheAmbientIsOpaqueAndItsExclusionsKeepTheirOrder)
{
    ScenePack::Environment message;
    SceneEnvironment none(message);
    EXPECT_FALSE(none.bHasAmbient);
    EXPECT_FALSE(none.TakesAmbient("Rock")) << "no ambient, nothing to take";

    message.add_ambientexcludedobject("Moon");
    message.add_ambientexcludedobject("Ground");
    ScenePack::Color* colour = message.mutable_ambient();
    colour->set_r(0.2f);
    colour->set_g(0.4f);
    colour->set_b(0.6f);
    colour->set_a(0.3f);
    const SceneEnvironment environment(message);
    EXPECT_TRUE(environment.bHasAmbient);
    EXPECT_EQ(environment.ambient, D3DXCOLOR(0.2f, 0.4f, 0.6f, 1.0f));
    EXPECT_EQ(environment.ambientExcludedObjects, (std::vector<std::string>{"Moon", "Ground"}));
    const struct {
        const char* name;
        bool takes;
    } objects[] = {{"Rock", true}, {"Moon", false}, {"Ground", false}, {"ground", true}, {"Moon01", true}};
    for (const auto& o : objects)
        EXPECT_EQ(environment.TakesAmbient(o.name), o.takes) << o.name;
}

} // namespace
