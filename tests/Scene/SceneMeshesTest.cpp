// A scene's meshes built on every core match those built on one, and after
// loading every mesh's buffers are made and uploaded at once.
#include "MeshTestSupport.h"
#include "RecordingDevice.h"
#include "SceneTestSupport.h"

#include "TempFolder.h"

#include "Graphics/BufferManager.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/DiskStorage.h"
#include "Utils/MainStorage.h"
#include "Utils/WorkerPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A bumpy grid of side x side vertices whose last row of triangles is given
// twice, so that cache ordering moves both faces and vertices around.
ScenePack::Mesh MakeBumpyGrid(int side, float seed)
{
    std::vector<PlainVertex> vertices;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            vertices.push_back({float(x), float(y), std::sin(seed + float(x * 7 + y * 3)), 0, 0, 1,
                                float(x) / float(side), float(y) / float(side)});
    std::vector<uint16_t> indices;
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const auto a = uint16_t(y * side + x), b = uint16_t(a + 1), c = uint16_t(a + side), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
            if (y + 2 == side)
                indices.insert(indices.end(), {a, c, b});
        }
    return MakePackMesh(vertices, indices);
}

class SceneMeshesTest : public ::testing::Test {
protected:
    SceneMeshesTest()
        : m_Folder("quellmoor-scene-meshes")
        , m_Storage(m_Folder.WindowsPath())
    {
        Storage::CMainStorage::GetInstance()->Mount(&m_Storage, true);
        // More objects than one batch of the widest pool below.
        ScenePack::Scene pack;
        for (int i = 0; i < 40; ++i) {
            const std::string name = (i % 3 == 0 ? "Smooth" : "Plain") + std::to_string(i);
            auto* object = PackWriter::AddGeomObject(pack, name, "");
            PackWriter::AddMatrixFrame(*object->mutable_object(), 0, Translation(float(i), 0, 0));
            auto* frame = PackWriter::AddMeshFrame(*object, 0);
            *frame->add_mesh() = MakeBumpyGrid(3 + i % 9, float(i));
            *frame->add_mesh() = MakeBumpyGrid(4 + i % 5, float(i) * 0.5f);
        }
        std::string bytes;
        EXPECT_TRUE(PackWriter::SerializePack(pack, &bytes));
        m_Folder.Write("Grid.SSS", bytes);
    }
    ~SceneMeshesTest() override
    {
        Storage::CMainStorage::GetInstance()->Unmount(&m_Storage);
        CWorkerPool::ResizeInstance(0);
    }

    // Every mesh's data, in name order, as loaded on a pool of threads threads.
    std::vector<std::string> LoadWith(unsigned threads, std::vector<std::pair<int, int>>* steps)
    {
        CWorkerPool::ResizeInstance(threads);
        Scene scene;
        scene.m_SmoothingPatterns = {"Smooth.*"};
        RecordingProgress progress;
        scene.Load("Grid.SSS", &progress);
        *steps = progress.m_Steps;
        std::vector<std::string> meshes;
        for (const auto& [name, object] : scene.m_Objects)
            for (Mesh* mesh : static_cast<GeomObject*>(object)->m_Meshes) {
                const std::vector<uint8_t>& smoothed = mesh->SelectVertexData(true);
                const std::vector<uint32_t>& indices = *mesh->m_pIndexData;
                meshes.push_back(name + ":" + std::to_string(mesh->m_dwVertexCount) + ":" +
                                 std::string(mesh->m_pVertexData->begin(), mesh->m_pVertexData->end()) + ":" +
                                 std::string(smoothed.begin(), smoothed.end()) + ":" +
                                 std::string(reinterpret_cast<const char*>(indices.data()), indices.size() * 4) + ":" +
                                 std::string(reinterpret_cast<const char*>(&mesh->m_vBoundsMin), 12) +
                                 std::string(reinterpret_cast<const char*>(&mesh->m_vBoundsMax), 12));
            }
        return meshes;
    }

    TempFolder m_Folder;
    Storage::CDiskStorage m_Storage;
};

TEST_F(SceneMeshesTest, EveryCoreBuildsWhatOneCoreBuilds)
{
    std::vector<std::pair<int, int>> oneSteps, manySteps;
    const std::vector<std::string> one = LoadWith(1, &oneSteps);
    ASSERT_EQ(one.size(), 80u);
    for (unsigned threads : {4u, 7u}) {
        const std::vector<std::string> many = LoadWith(threads, &manySteps);
        ASSERT_EQ(many.size(), one.size());
        for (size_t i = 0; i < one.size(); ++i)
            EXPECT_TRUE(many[i] == one[i]) << "mesh " << i << " differs on " << threads << " threads";
        EXPECT_EQ(manySteps, oneSteps);
    }
    ASSERT_EQ(oneSteps.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(oneSteps[size_t(i)], std::make_pair(i, 40));
}

TEST_F(SceneMeshesTest, PreparedMeshesAreUploadedOnceIntoBuffersOfTheirFinalSize)
{
    CRecordingDevice device;
    CDeviceStateManager::Instance()->SetDevice(&device);
    {
        Scene scene;
        scene.Load("Grid.SSS", nullptr);
        scene.PrepareMeshes();
        // One index and one vertex buffer, each made at its final size.
        EXPECT_EQ(device.m_CreatedBufferSizes.size(), 2u);
        for (const auto& [name, object] : scene.m_Objects)
            for (Mesh* mesh : static_cast<GeomObject*>(object)->m_Meshes) {
                ASSERT_TRUE(mesh->m_pVertexBuffer && mesh->m_pIndexBuffer);
                EXPECT_TRUE(mesh->m_pVertexBuffer->IsUpToDate());
                EXPECT_TRUE(mesh->m_pIndexBuffer->IsUpToDate());
                // The pool uploads the mesh's own vertices, keeping no copy.
                EXPECT_TRUE(mesh->m_pVertexBuffer->IsShared());
                const auto* buffer = static_cast<CFakeVertexBuffer*>(mesh->m_pVertexBuffer->GetBuffer());
                ASSERT_NE(buffer, nullptr);
                EXPECT_EQ(0, std::memcmp(buffer->m_Data.data() + mesh->m_pVertexBuffer->GetOffset(),
                                         mesh->m_pVertexData->data(), mesh->m_pVertexData->size()));
            }
        scene.Update();
        EXPECT_EQ(device.m_CreatedBufferSizes.size(), 2u);
    }
    CVertexBufferManager::DeleteInstance();
    CIndexBufferManager::DeleteInstance();
    CDeviceStateManager::Instance()->m_VertexBuffers.clear();
    CDeviceStateManager::Instance()->m_IndexBuffers.clear();
    CDeviceStateManager::Instance()->SetDevice(nullptr);
}

} // namespace
