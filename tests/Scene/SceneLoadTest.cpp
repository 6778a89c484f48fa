// Loading packs through the main storage: progress steps, object linking,
// ambient colour, excluded lights, occluders and billboards, duplicate names,
// and packs that are missing, truncated or corrupt.
#include "MeshTestSupport.h"
#include "SceneTestSupport.h"

#include "TempFolder.h"

#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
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
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(m_Folder.Path());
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
    std::filesystem::current_path(previous);
}

} // namespace
