// Scripts reaching the scene through the scripting interface, inside the
// effect system's sandbox: finding objects, moving and linking them,
// named animations, materials, tuning values and messages, and the clear
// errors for bad arguments.
#include "Graphics/LuaHost.h"
#include "Scene/LuaSceneApi.h"
#include "Graphics/Material.h"
#include "MemoryStorage.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Scene/Scene.pb.h"
#include "Utils/GlobalTimer.h"
#include "Utils/TuningControl/TuningControl.h"

#include <gtest/gtest.h>
#include <lua.hpp>

namespace {

ScenePack::ObjectProperties Properties(const std::string& name)
{
    ScenePack::ObjectProperties properties;
    properties.set_name(name);
    for (int time : {0, 1000}) {
        auto* frame = properties.add_matrixframe();
        frame->set_time(time);
        for (int i = 0; i < 16; ++i)
            frame->mutable_matrix()->add_values(i % 5 == 0 ? 1.0f : 0.0f);
        frame->mutable_matrix()->set_values(12, time * 0.01f);
    }
    properties.set_animtimestart(0);
    properties.set_animtimeend(1000);
    return properties;
}

class LuaSceneApiTest : public ::testing::Test {
protected:
    LuaSceneApiTest()
    {
        GlobalTimerKind = GlobalTimerFixedStep;
        GetGlobalTimer()->SetTime(0);
        RegisterLuaSceneApi(m_Host);
        m_Scene.AddObject(new Object(Properties("Lantern")));
        ScenePack::GeomObject pack;
        *pack.mutable_object() = Properties("Rock");
        m_pRock = new GeomObject(pack, false);
        m_Scene.AddObject(m_pRock);
        m_Scene.AddObject(new Object(Properties("Lantern_Hook")));
        auto stone = std::make_shared<Material>();
        stone->m_sName = "Stone";
        m_Scene.m_Materials["Stone"] = stone;
        m_Proxy.m_Scenes["Quellmoor"] = &m_Scene;
        m_Proxy.m_sOwnScene = "Quellmoor";
        m_Proxy.m_pTuning = &m_Tuning;
        PushLuaProxy(m_Host.GetState(), &m_Proxy);
        lua_setfield(m_Host.GetState(), LUA_GLOBALSINDEX, "Proxy");
    }
    ~LuaSceneApiTest() override { GlobalTimerKind = GlobalTimerReal; }

    // Runs a chunk; its failure message, empty when it ran.
    std::string Run(const std::string& code)
    {
        if (m_Host.RunChunk(code, "test"))
            return "";
        std::string message = lua_tostring(m_Host.GetState(), -1);
        lua_settop(m_Host.GetState(), 0);
        return message;
    }
    double Number(const std::string& global)
    {
        lua_getfield(m_Host.GetState(), LUA_GLOBALSINDEX, global.c_str());
        double value = lua_tonumber(m_Host.GetState(), -1);
        lua_pop(m_Host.GetState(), 1);
        return value;
    }
    std::string Text(const std::string& global)
    {
        lua_State* state = m_Host.GetState();
        lua_getfield(state, LUA_GLOBALSINDEX, global.c_str());
        const char* value = lua_tostring(state, -1);
        std::string text = lua_isboolean(state, -1) ? (lua_toboolean(state, -1) ? "true" : "false")
                           : value                  ? value
                                                    : "(nil)";
        lua_pop(m_Host.GetState(), 1);
        return text;
    }

    CMemoryStorage m_Storage;
    CLuaHost m_Host{&m_Storage};
    Scene m_Scene;
    GeomObject* m_pRock;
    TuningControl m_Tuning;
    lua_Proxy m_Proxy;
};

TEST_F(LuaSceneApiTest, ScriptsFindAndMoveObjects)
{
    ASSERT_EQ(Run("scene = Proxy:GetScene()\n"
                  "lantern = scene:GetObject('Lantern')\n"
                  "lantern:SetPosition(1, 2, 3)\n"
                  "p = lantern:GetPosition()\n"
                  "x, y, z = p[1], p[2], p[3]\n"
                  "name = lantern:GetName()\n"
                  "same = scene:GetObject('Lantern') == lantern\n"
                  "has = scene:HasObject('Rock')\n"
                  "missing = scene:HasObject('Nothing')\n"),
              "");
    EXPECT_EQ(Number("x"), 1);
    EXPECT_EQ(Number("z"), 3);
    EXPECT_EQ(Text("name"), "Lantern");
    EXPECT_EQ(Text("same"), "true");
    EXPECT_EQ(Text("has"), "true");
    EXPECT_EQ(Text("missing"), "false");
    EXPECT_FLOAT_EQ(m_Scene.FindObject("Lantern", Object::TYPE_OBJECT)->m_mWorld._42, 2.0f);
}

TEST_F(LuaSceneApiTest, BadArgumentsAreLoggedAndGiveNil)
{
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"r = Proxy:GetScene():GetObject(5, 6)", "Error in function Scene:GetObject bad parameters"},
        {"r = Proxy:GetScene():GetObject('Ghost')",
         "Error in function Scene:GetObject() no object with name \"Ghost\""},
        {"r = Proxy:GetScene():GetObject('Lantern'):SetPosition('a', 2, 3)",
         "Object Error: bad parameters at function Object::SetPosition\n\tObject name: \"Lantern\""},
        {"r = Proxy:GetScene():GetObject('Lantern'):RotateX('left')",
         "Object Error: bad parameter (1) at function lua_Object::RotateX expected number"},
        {"r = Proxy:GetScene():GetGeomObject('Rock'):GetMaterialName(3)",
         "Error at function lua_GeomObject::GetMaterialName, mesh number must be in range [0, -1]."},
        {"r = Proxy:GetScene():GetGeomObject('Rock'):SetMaterial('Marble', 0)",
         "Error at function lua_GeomObject::SetMaterial, no material with name Marble."},
        {"r = Proxy:GetScene():GetGeomObject('Rock'):SetMaterial('Stone', 'x')",
         "lua_GeomObject Error: bad parameter 2 at function lua_GeomObject::SetMaterial expected number."},
        {"r = Proxy:GetCtrlValue({})", "Error: Bad parameter(1) at function lua_Proxy::GetLuaString expected string."},
        {"r = Proxy:RegisterInCtrl('a', 'b', 1, 'f')",
         "Error: Bad parameter(3) at function lua_Proxy::RegisterInCtrl expected boolean"},
        {"r = Proxy.GetScene()", "a method of lua_Proxy was called without its object"},
        {"r = Proxy:GetScene():FillTableWithObjectNames({}, 5 == 5)",
         "Error at function Scene::FillTableWithObjects bad parameter 1, expected string."},
        {"r = Proxy:GetScene():CloneUnitObject('Deer', {})",
         "Error at function Scene::CloneUnitObject bad parameter 2, expected string."},
        {"r = Proxy:GetScene():CloneUnitObject(nil, '_2')",
         "Error at function Scene::CloneUnitObject bad parameter 1, expected string."},
        {"r = Proxy:GetScene():CloneUnitObject('Ghost', '_2')",
         "Error at function Scene::CloneUnitObject. Failed to find unit object Ghost in scene."},
        {"r = Proxy:GetScene():GetGeomObject('Rock'):Clone('Rock')",
         "Object Error: bad parameters at function lua_GeomObject::Clone"},
        {"r = Proxy:GetScene():GetGeomObject('Rock'):Clone('Rock', 'Pebble')",
         "Object Error: bad parameters at function lua_GeomObject::Clone"},
    };
    for (const Case& c : cases) {
        CLogMark mark;
        EXPECT_EQ(Run(c.code), "") << c.code;
        EXPECT_NE(mark.Text().find(c.message), std::string::npos) << c.code << "\n" << mark.Text();
        EXPECT_EQ(lua_gettop(m_Host.GetState()), 0) << "the stack is left clean";
    }
}

TEST_F(LuaSceneApiTest, NamedAnimationsStartStopAndChangeSpeed)
{
    ASSERT_EQ(Run("lantern = Proxy:GetScene():GetObject('Lantern')\n"
                  "lantern:AddAnimation('swing', 0, 1)\n"
                  "before = lantern:IsAnimationStarted('swing')\n"
                  "lantern:StartAnimation('swing', 1, false, false)\n"
                  "during = lantern:IsAnimationStarted('swing')\n"
                  "lantern:SetAnimationSpeed('swing', 2)\n"),
              "");
    EXPECT_EQ(Text("before"), "false");
    EXPECT_EQ(Text("during"), "true");
    Object* lantern = m_Scene.FindObject("Lantern", Object::TYPE_OBJECT);
    EXPECT_DOUBLE_EQ(lantern->m_Animation.Clock.GetSpeed(), 2.0);
    CLogMark mark;
    ASSERT_EQ(Run("lantern:StopAnimation('swing', true)\n"
                  "after = lantern:IsAnimationStarted('swing')\n"
                  "lantern:StartAnimation('jump', 1, false, false)\n"),
              "");
    EXPECT_EQ(Text("after"), "false");
    EXPECT_FALSE(lantern->m_Animation.bPlaying);
    EXPECT_NE(mark.Text().find("Error at function AnimationController::Start no animation with given name \"jump\"."),
              std::string::npos);
}

TEST_F(LuaSceneApiTest, LinkKeepsTheWorldPlaceAndRefusesCycles)
{
    ASSERT_EQ(Run("scene = Proxy:GetScene()\n"
                  "lantern = scene:GetObject('Lantern')\n"
                  "hook = scene:GetObject('Lantern_Hook')\n"
                  "lantern:SetPosition(10, 0, 0)\n"
                  "hook:SetPosition(12, 0, 0)\n"
                  "lantern:Link(hook)\n"
                  "parent = hook:GetParentName()\n"
                  "hook:Link(lantern)\n"),
              "");
    Object* hook = m_Scene.FindObject("Lantern_Hook", Object::TYPE_OBJECT);
    EXPECT_EQ(Text("parent"), "Lantern");
    EXPECT_FLOAT_EQ(hook->m_mLocal._41, 2.0f);
    EXPECT_FLOAT_EQ(hook->m_mWorld._41, 12.0f);
    EXPECT_NE(hook->m_pParent, nullptr);
    EXPECT_EQ(m_Scene.FindObject("Lantern", Object::TYPE_OBJECT)->m_pParent == hook, false);
}

TEST_F(LuaSceneApiTest, TablesOfNamesMaterialsAndVisibility)
{
    ASSERT_EQ(Run("scene = Proxy:GetScene()\n"
                  "names = {}\n"
                  "count = scene:FillTableWithObjectNames(names, 'Lantern.*')\n"
                  "first, second = names[1], names[2]\n"
                  "geoms = {}\n"
                  "geomCount = scene:FillTableWithGeomObjectNames(geoms, '.*')\n"
                  "rock = scene:GetGeomObject('Rock')\n"
                  "rock:SetVisible(false)\n"
                  "visible = rock:IsVisible()\n"),
              "");
    EXPECT_EQ(Number("count"), 2);
    EXPECT_EQ(Text("first"), "Lantern");
    EXPECT_EQ(Text("second"), "Lantern_Hook");
    EXPECT_EQ(Number("geomCount"), 1);
    EXPECT_EQ(Text("visible"), "false");
    EXPECT_FALSE(m_pRock->IsVisible());
}

TEST_F(LuaSceneApiTest, ScriptsCloneUnitsAndGeometry)
{
    // A unit: a dummy root with a body and a bone root below it.
    Object* deer = new Object(Properties("Deer"));
    m_Scene.AddObject(deer);
    Object* dummy = new Object(Properties("Deer_Dummy01"));
    m_Scene.AddObject(dummy);
    deer->AddChild(dummy);
    ScenePack::GeomObject pack;
    *pack.mutable_object() = Properties("Deer_Body");
    auto* body = new GeomObject(pack, false);
    m_Scene.AddObject(body);
    dummy->AddChild(body);
    m_Scene.m_pRoot->AddChild(deer);

    ASSERT_EQ(Run("scene = Proxy:GetScene()\n"
                  "made = scene:CloneUnitObject('Deer', '_2')\n"
                  "rock = scene:GetGeomObject('Rock')\n"
                  "rock:Clone('Rock', 'Rock_Copy')\n"),
              "");
    EXPECT_EQ(Text("made"), "Deer_2");
    Object* copy = m_Scene.FindObject("Deer_2", Object::TYPE_OBJECT);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_pParent, m_Scene.m_pRoot) << "the copy stands beside the unit";
    Object* copiedDummy = m_Scene.FindObject("Deer_2_Dummy01", Object::TYPE_OBJECT);
    ASSERT_NE(copiedDummy, nullptr) << "a dummy root keeps its ending after the suffix";
    EXPECT_EQ(copiedDummy->m_pParent, copy);
    GeomObject* copiedBody = m_Scene.FindGeomObject("Deer_Body_2");
    ASSERT_NE(copiedBody, nullptr);
    EXPECT_EQ(copiedBody->m_pParent, copiedDummy);
    EXPECT_EQ(dummy->m_Children.size(), 1u) << "the original keeps its own parts";

    GeomObject* rockCopy = m_Scene.FindGeomObject("Rock_Copy");
    ASSERT_NE(rockCopy, nullptr);
    EXPECT_NE(rockCopy, m_pRock);

    // A plain copy whose name is taken stays beside the original, kept by the scene.
    Object* hook = m_Scene.FindObject("Lantern_Hook", Object::TYPE_OBJECT);
    Object* lantern = m_Scene.FindObject("Lantern", Object::TYPE_OBJECT);
    deer->AddChild(lantern);
    ASSERT_EQ(Run("Proxy:GetScene():GetObject('Lantern'):Clone('_Hook')"), "");
    ASSERT_EQ(deer->m_Children.size(), 3u);
    EXPECT_EQ(deer->m_Children.back()->m_sName, "Lantern_Hook");
    EXPECT_NE(deer->m_Children.back(), hook);
    EXPECT_EQ(m_Scene.m_Unnamed.back().get(), deer->m_Children.back());
}

TEST_F(LuaSceneApiTest, TuningValuesAndMessages)
{
    *m_Tuning.GetValuePtr("LuaVariables.Wind") = 0.75f;
    std::vector<std::string> received;
    m_Proxy.m_Receivers.push_back([&received](const std::string& text) { received.push_back(text); });
    m_Proxy.m_ChangedValues.insert("Fog.Density");
    ASSERT_EQ(Run("function OnWind(v) seen = v end\n"
                  "Proxy:RegisterInCtrl('wind', 'Wind', true, 'OnWind')\n"
                  "direct = Proxy:GetCtrlValue('LuaVariables.Wind')\n"
                  "changed = Proxy:ValueChanged('Fog.Density')\n"
                  "Proxy:SendMessage('hello')\n"),
              "");
    EXPECT_EQ(Number("wind"), 0.75);
    EXPECT_EQ(Number("seen"), 0.75);
    EXPECT_EQ(Number("direct"), 0.75);
    EXPECT_EQ(Text("changed"), "true");
    EXPECT_EQ(received, std::vector<std::string>{"hello"});
}

TEST_F(LuaSceneApiTest, ScriptsKeepTheSandbox)
{
    ASSERT_EQ(Run("io_gone = io == nil\n"
                  "execute_gone = os.execute == nil\n"
                  "clock_kept = type(os.clock) == 'function'\n"
                  "locked = getmetatable(Proxy)\n"
                  "ok = pcall(setmetatable, Proxy, {})\n"),
              "");
    EXPECT_EQ(Text("io_gone"), "true");
    EXPECT_EQ(Text("execute_gone"), "true");
    EXPECT_EQ(Text("clock_kept"), "true");
    EXPECT_EQ(Text("locked"), "locked") << "scripts cannot reach the method tables";
    EXPECT_EQ(Text("ok"), "false");
    // The constructors survive a fresh state.
    m_Host.ResetState();
    EXPECT_EQ(Run("made = lua_Object() ~= nil\nempty = made and lua_Object():GetName()"), "");
    EXPECT_EQ(Text("empty"), "");
}

} // namespace
