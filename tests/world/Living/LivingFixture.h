// Small scenes for the living valley's tests: geometry objects with the
// valley's names at chosen places, written as a pack into an in-memory
// storage in front of the main storage, together with any text lists.
#pragma once

#include "MemoryStorage.h"
#include "MeshTestSupport.h"
#include "PackWriter.h"
#include "SceneTestSupport.h"

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/MainStorage.h"
#include "Utils/TuningControl/TuningControl.h"

#include <memory>
#include <string>

class LivingFixture {
public:
    LivingFixture() { Storage::CMainStorage::GetInstance()->Mount(&m_Storage, true); }
    ~LivingFixture() { Storage::CMainStorage::GetInstance()->Unmount(&m_Storage); }
    LivingFixture(const LivingFixture&) = delete;
    LivingFixture& operator=(const LivingFixture&) = delete;

    // A geometry object at position with a quad of size (none for size 0).
    ScenePack::GeomObject* Add(const std::string& name, const D3DXVECTOR3& position, float size = 1,
                               const std::string& material = "Stone", ScenePack::Scene* pack = nullptr)
    {
        auto* object = PackWriter::AddGeomObject(pack ? *pack : m_Pack, name, "");
        PackWriter::AddMatrixFrame(*object->mutable_object(), 0, Translation(position.x, position.y, position.z));
        if (size > 0) {
            ScenePack::Mesh mesh = MakeQuadMesh(-size / 2, -size / 2, size);
            mesh.set_materialname(material);
            *PackWriter::AddMeshFrame(*object, 0)->add_mesh() = mesh;
        }
        return object;
    }

    void AddFile(const std::string& name, const std::string& contents) { m_Storage.m_Files[name] = contents; }

    void WritePack(const std::string& name, const ScenePack::Scene& pack)
    {
        std::string bytes;
        ASSERT_TRUE(PackWriter::SerializePack(pack, &bytes));
        m_Storage.m_Files[name] = bytes;
    }

    // The fixture pack loaded into a new scene.
    std::unique_ptr<Scene> Load()
    {
        WritePack("Living.SSS", m_Pack);
        auto scene = std::make_unique<Scene>();
        scene->Load("Living.SSS", nullptr);
        scene->Update();
        return scene;
    }

    ScenePack::Scene m_Pack;
    CMemoryStorage m_Storage;
};

// A bat whose two mesh frames at 0 and 600 ms let its wings beat.
inline void AddBat(ScenePack::Scene& pack)
{
    auto* bat = PackWriter::AddGeomObject(pack, "Bird01", "");
    PackWriter::AddMatrixFrame(*bat->mutable_object(), 0, Identity());
    for (int time : {0, 300, 600}) {
        const float lift = time == 300 ? 0.25f : -0.15f;
        *PackWriter::AddMeshFrame(*bat, time)->add_mesh() = MakePackMesh({{-0.2f, 0, lift, 0, 0, 1, 0, 0},
                                                                          {0, -0.05f, 0, 0, 0, 1, 0.5f, 0},
                                                                          {0.2f, 0, lift, 0, 0, 1, 1, 0},
                                                                          {0, 0.1f, 0, 0, 0, 1, 0.5f, 1}},
                                                                         {0, 1, 3, 1, 2, 3}, kPlainFvf, "Bat");
    }
}

// A change made in the tuning panel: the value, then its callbacks.
inline void SetTuning(TuningControl& tuning, const std::string& name, float value)
{
    *tuning.GetValuePtr(name) = value;
    tuning.SetValue(name, value);
}
