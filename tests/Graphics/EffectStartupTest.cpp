// The effect manager as the program starts it: over the executable's own
// resources, before any effect observer exists, and deaf to folders that a
// scene pack mounts later.
#include "Graphics/EffectManager.h"
#include "Graphics/LuaMetaText.h"
#include "MemoryStorage.h"
#include "Utils/MainStorage.h"

#include <gtest/gtest.h>

namespace {

class Observer : public EffectUpdateObserver {
public:
    void OnEffectsUpdated(std::shared_ptr<Effect>&) override { }
};

class EffectStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EffectManager::DeleteInstance();
        // What a scene pack's ".textures" folder might hold, mounted in front.
        m_Folder.m_Files["Stray.xml"] = "<Effect><Name>Stray</Name></Effect>";
        m_Folder.m_Files["Startup.xml"] = "<Effect><Name>Replaced</Name></Effect>";
        m_Folder.m_Files["Helper.lua"] = "HelperSource = 'folder'";
    }
    void TearDown() override
    {
        Storage::CMainStorage::GetInstance()->Unmount(&m_Folder);
        EffectManager::DeleteInstance();
    }

    // What a block requiring the helper sees.
    static std::string HelperSource(EffectManager* manager)
    {
        CLuaMetaText text;
        text.SetHost(&manager->GetLuaHost());
        text.SetSource("<lua>require('Helper') print(HelperSource)</lua>");
        text.Parse();
        LuaVariableMap variables;
        text.Update(variables);
        return text.GetResult();
    }

    CMemoryStorage m_Folder;
};

TEST_F(EffectStartupTest, EffectsAndTheirLuaComeFromTheProgramsResources)
{
    EffectManager* manager = StartEffectManager();
    Storage::CMainStorage::GetInstance()->Mount(&m_Folder, true);
    Observer observer; // as the scene and the materials are made after start-up
    ASSERT_EQ(EffectManager::Instance(), manager);

    Effect* effect = manager->GetEffect("Startup");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetName(), "Startup");
    EXPECT_EQ(manager->FindEffectForMaps({"Diffuse"}, "Start.*"), effect);
    EXPECT_EQ(manager->GetEffect("Stray"), nullptr);
    EXPECT_EQ(manager->GetEffect("Replaced"), nullptr);
    EXPECT_EQ(HelperSource(manager), "resource");
}

// An observer made before start-up still finds the program's effects.
TEST_F(EffectStartupTest, AnObserverMadeBeforeStartUpStillSeesTheResources)
{
    Storage::CMainStorage::GetInstance()->Mount(&m_Folder, true);
    Observer observer;
    EXPECT_EQ(StartEffectManager(), EffectManager::Instance());
    ASSERT_NE(EffectManager::Instance()->GetEffect("Startup"), nullptr);
    EXPECT_EQ(EffectManager::Instance()->GetEffect("Stray"), nullptr);
    EXPECT_EQ(HelperSource(EffectManager::Instance()), "resource");
}

} // namespace
