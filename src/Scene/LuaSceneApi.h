// The scripting interface over the scene: the userdata types "lua_Scene",
// "lua_Object", "lua_GeomObject" and "lua_Proxy", each with its method table
// and a global constructor of its name, through which scripts find, move,
// animate and link scene objects, read tunable parameters and send messages.
// Registered into the effect system's Lua host, so scripts keep its sandbox.
// Methods check their arguments and log what is wrong; they never raise Lua
// errors, and a method that fails gives nil or false where it has a result.
#pragma once

#include "Scene/AnimationController.h"
#include "Utils/LocalTimer.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

struct lua_State;
class CLuaHost;
class Object;
class Scene;
class TuningControl;

struct lua_Object {
    Object* m_pObject = nullptr;
    Scene* m_pScene = nullptr;
    AnimationController m_Animations;
    bool m_bDebugOutput = false;
    float m_fBoundingBoxSize = 0.0f;
};

// The same native record; its object is a GeomObject.
struct lua_GeomObject : lua_Object { };

struct lua_Scene {
    Scene* m_pScene = nullptr;
    std::set<std::string> m_Made; // names whose wrapper globals exist
};

// A tuning parameter mirrored into a Lua global, optionally feeding a
// function run as a coroutine.
struct LuaCtrlValue {
    std::string m_sGlobal;
    std::string m_sParameter; // "LuaVariables." + the value name
    std::string m_sFunction;
    bool m_bCoroutine = false;
    TuningControl* m_pTuning = nullptr;

    void Update(lua_State* state) const;
};

struct lua_Proxy {
    std::map<std::string, Scene*> m_Scenes;
    std::string m_sOwnScene;
    TuningControl* m_pTuning = nullptr;
    CLocalTimer m_Timer;
    std::vector<LuaCtrlValue> m_CtrlValues;
    std::vector<std::function<void(const std::string&)>> m_Receivers;
    std::set<std::string> m_ChangedValues;
};

// Makes the four constructors globals of the host (they survive its state
// resets); the method tables are made on first use.
void RegisterLuaSceneApi(CLuaHost& host);
// A "lua_Proxy" userdata on the stack for the host's proxy (not owned).
void PushLuaProxy(lua_State* state, lua_Proxy* proxy);
