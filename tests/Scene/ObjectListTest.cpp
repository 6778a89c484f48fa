// Object lists from a pattern file: geometry objects only, each offered to
// the handler until it takes it, and patterns that are not expressions.
#include "MeshTestSupport.h"
#include "SceneTestSupport.h"

#include "TempFolder.h"

#include "Scene/GeomObject.h"
#include "Scene/ObjectList.h"
#include "Utils/DiskStorage.h"
#include "Utils/Log.h"
#include "Utils/MainStorage.h"

#include <map>

namespace {

GeomObject* MakeGeom(const std::string& name)
{
    ScenePack::GeomObject pack;
    *pack.mutable_object() = MakeProperties(name, {{0, Identity()}});
    return new GeomObject(pack, false);
}

class ObjectListTest : public testing::Test {
protected:
    ObjectListTest()
        : m_Folder("object-list")
        , m_Storage(m_Folder.WindowsPath())
    {
        Storage::CMainStorage::GetInstance()->Mount(&m_Storage, true);
        for (const char* name : {"Tree01", "Tree02", "Rock"})
            m_Scene.AddObject(MakeGeom(name));
        m_Scene.AddObject(new Object(std::string("TreeDummy")));
        m_Folder.Write("Trees.txt", "Tree.*\n([\nRock");
    }
    ~ObjectListTest() override { Storage::CMainStorage::GetInstance()->Unmount(&m_Storage); }

    TempFolder m_Folder;
    Storage::CDiskStorage m_Storage;
    Scene m_Scene;
};

TEST_F(ObjectListTest, ListsGeometryObjectsTheHandlerTakes)
{
    CObjectList list(&m_Scene);
    const size_t mark = MainLog.GetText().size();
    list.Load("Trees.txt");
    EXPECT_EQ(list.m_Patterns.size(), 3u);
    EXPECT_TRUE(list.m_Objects.empty()) << "without a handler nothing is listed";

    std::map<std::string, int> offers;
    bool takeTree02 = false;
    list.SetHandler([&](GeomObject* object) {
        ++offers[object->m_sName];
        return object->m_sName != "Tree02" || takeTree02;
    });
    EXPECT_EQ(list.m_Objects.size(), 2u);
    EXPECT_EQ(offers, (std::map<std::string, int>{{"Rock", 1}, {"Tree01", 1}, {"Tree02", 1}}))
        << "a plain object of a matching name is not offered";
    EXPECT_NE(MainLog.GetText().find("Error: object list pattern \"([\" is not a valid expression", mark),
              std::string::npos);

    takeTree02 = true;
    list.Update();
    EXPECT_EQ(list.m_Objects.size(), 3u);
    EXPECT_EQ(offers["Tree01"], 1) << "listed objects are not offered again";
    EXPECT_EQ(offers["Tree02"], 2) << "a refused object is offered again";
}

} // namespace
