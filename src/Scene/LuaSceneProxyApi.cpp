// The methods of "lua_Scene" and "lua_Proxy", the tuning values mirrored
// into Lua, and the registration of the four types.
#include "Scene/LuaBinding.h"
#include "Graphics/LuaHost.h"
#include "Scene/LuaSceneApi.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/TuningControl/TuningControl.h"

#include <regex>

namespace {

// The wrapper global of the object, made once through the type's
// constructor global; nil when the name is not a valid global or the
// constructor is gone.
void PushWrapper(lua_State* state, lua_Scene& self, Object* object, const char* constructor)
{
    const std::string& name = object->m_sName;
    // A name has one wrapper global, whichever constructor made it: a later call with the other
    // constructor name still gets the wrapper made first. An unrecorded name skips the lookup, so
    // a global that a script happened to give that name is replaced, not returned.
    if (self.m_Made.count(name)) {
        lua_getfield(state, LUA_GLOBALSINDEX, name.c_str());
        // A recorded name is no proof that the wrapper is still there, since a script can assign
        // to the global and a state reset can drop it. What is found is therefore tested, and on a
        // mismatch popped and the wrapper built again.
        if (LuaToAnyObject(state, -1))
            return;
        lua_pop(state, 1);
    }
    lua_getfield(state, LUA_GLOBALSINDEX, constructor);
    // A missing constructor is a call on nil, which the protected call turns into an error code
    // instead of a raised error. The stack is then cleared of the error value, so that the nil is
    // the single result.
    if (lua_pcall(state, 0, 1, 0) != 0 || !LuaToAnyObject(state, -1)) {
        LogPrintf(&MainLog, "Error: the constructor %s did not make its object\n", constructor);
        lua_settop(state, 0);
        lua_pushnil(state);
        return;
    }
    LuaBindObject(state, -1, object, self.m_pScene);
    // Setting the global pops a value, so a second reference is pushed first. The one left on top
    // is what the calling method returns to the script.
    lua_pushvalue(state, -1);
    lua_setfield(state, LUA_GLOBALSINDEX, name.c_str());
    self.m_Made.insert(name);
}

bool NameArgument(lua_State* state, std::string* name)
{
    // Lua counts numbers as strings here, so a call with 12 looks up the name "12". The text is
    // copied into the std::string before the stack is cleared, because Lua guarantees its pointer
    // only while the value stays on the stack.
    if (lua_gettop(state) != 1 || !lua_isstring(state, 1)) {
        LogPrintf(&MainLog, "Error in function Scene:GetObject bad parameters\n");
        lua_settop(state, 0);
        return false;
    }
    *name = lua_tostring(state, 1);
    lua_settop(state, 0);
    return true;
}

int GetObject(lua_State* state, lua_Scene& self)
{
    std::string name;
    if (!NameArgument(state, &name)) {
        lua_pushnil(state);
        return 1;
    }
    Object* object = self.m_pScene ? self.m_pScene->FindObject(name, Object::TYPE_OBJECT) : nullptr;
    if (!object) {
        LogPrintf(&MainLog, "Error in function Scene:GetObject() no object with name \"%s\"\n", name.c_str());
        lua_pushnil(state);
        return 1;
    }
    PushWrapper(state, self, object, "lua_Object");
    return 1;
}

int GetGeomObject(lua_State* state, lua_Scene& self)
{
    std::string name;
    if (!NameArgument(state, &name)) {
        lua_pushnil(state);
        return 1;
    }
    GeomObject* object = self.m_pScene ? self.m_pScene->FindGeomObject(name) : nullptr;
    if (!object) {
        LogPrintf(&MainLog, "Error in function Scene:GetGeomObject() no object with name \"%s\"\n", name.c_str());
        lua_pushnil(state);
        return 1;
    }
    // m_Objects can hold several entries under one name, while wrappers are kept by name alone, so
    // a shared name is ambiguous to scripts. This is a warning only and the call goes on.
    if (self.m_pScene->m_Objects.count(name) > 1)
        LogPrintf(&MainLog, "Warning. There is object and GeomObject in scene with name \"%s\"\n", name.c_str());
    PushWrapper(state, self, object, "lua_GeomObject");
    return 1;
}

// Writes the matching names into the caller's table from index 1 and returns how many there were.
// Older entries beyond that count are not cleared: with three matches, a table that held five
// keeps its entries 4 and 5, so scripts should loop to the returned count. Bad arguments give no
// result at all, which differs from a count of 0.
int FillTable(lua_State* state, lua_Scene& self, bool geometryOnly, const char* function)
{
    if (lua_gettop(state) != 2 || !lua_istable(state, 1)) {
        LogPrintf(&MainLog, "Error at function %s invalid parameter count.\n", function);
        lua_settop(state, 0);
        return 0;
    }
    if (!lua_isstring(state, 2)) {
        LogPrintf(&MainLog, "Error at function %s bad parameter 1, expected string.\n", function);
        lua_settop(state, 0);
        return 0;
    }
    std::regex pattern;
    try {
        // The pattern comes from a script and may be malformed, in which case the constructor
        // throws. The exception has to be caught here so that it does not unwind through the Lua
        // call that led to this method.
        pattern = std::regex(lua_tostring(state, 2), std::regex::ECMAScript);
    } catch (const std::regex_error&) {
        LogPrintf(&MainLog, "Error at function %s bad parameter 1, expected string.\n", function);
        lua_settop(state, 0);
        return 0;
    }
    lua_pop(state, 1);
    int count = 0;
    if (self.m_pScene) {
        for (const auto& [name, object] : self.m_pScene->m_Objects) {
            // The whole name must match, not a part of it: "Tank" skips "Tank_1", while "Tank.*"
            // takes both "Tank" and "Tank_1".
            if (!object || (geometryOnly && object->GetType() != Object::TYPE_GEOMOBJECT) ||
                !std::regex_match(name, pattern))
                continue;
            lua_pushstring(state, name.c_str());
            // Pops the name just pushed, so the stack does not grow with the number of matches.
            // The raw write also bypasses a __newindex metamethod on the script's table, which
            // could otherwise run script code or raise an error in the middle of the loop.
            lua_rawseti(state, 1, ++count);
        }
    }
    lua_settop(state, 0);
    lua_pushnumber(state, count);
    return 1;
}

int FillTableWithObjectNames(lua_State* state, lua_Scene& self)
{
    return FillTable(state, self, false, "Scene::FillTableWithObjects");
}

int FillTableWithGeomObjectNames(lua_State* state, lua_Scene& self)
{
    return FillTable(state, self, true, "Scene::FillTableWithGeomObjectNames");
}

int HasObject(lua_State* state, lua_Scene& self)
{
    std::string name;
    if (!NameArgument(state, &name)) {
        lua_pushboolean(state, false);
        return 1;
    }
    lua_pushboolean(state, self.m_pScene && self.m_pScene->FindObject(name, Object::TYPE_OBJECT) != nullptr);
    return 1;
}

// A unit's copies are named with the suffix; a dummy or bone root
// ("<unit>_Dummy01", "<unit>_Bip01") takes it before its ending, so the
// copy's own parts are found by the same naming as the original's.
std::string UnitCloneName(const std::string& name, const std::string& suffix)
{
    // With the suffix "_2", "Tank_Dummy01" becomes "Tank_2_Dummy01" and "Tank_Turret" becomes
    // "Tank_Turret_2". At least one character must precede the ending, so a bare "_Dummy01" does
    // not match and becomes "_Dummy01_2".
    static const std::regex rule("(.+)(_Dummy01|_Bip01)");
    std::smatch match;
    if (std::regex_match(name, match, rule))
        return match[1].str() + suffix + match[2].str();
    return name + suffix;
}

// Copies source and its descendants below parent, entering each copy in the
// scene (a copy whose name is taken stays in the tree, owned by the scene).
void CloneUnitTree(Object& source, const std::string& suffix, Scene& scene, Object* parent, bool deep)
{
    // Lights and cameras are no part of a unit's body.
    if (source.GetType() != Object::TYPE_GEOMOBJECT && source.GetType() != Object::TYPE_OBJECT)
        return;
    Object* copy = nullptr;
    const std::string name = UnitCloneName(source.m_sName, suffix);
    if (source.GetType() == Object::TYPE_GEOMOBJECT) {
        auto* geom = static_cast<GeomObject&>(source).Clone(suffix, &scene, parent, deep, false, false);
        // The name is set after cloning so that it follows the unit rule whatever name Clone gave
        // the copy.
        geom->m_sName = name;
        // The skin follows the copied bones.
        for (Mesh* mesh : geom->m_Meshes) {
            // Bones refer to objects by name, so they go through the same renaming as the objects
            // themselves. A bone "Tank_Bip01" turns into "Tank_2_Bip01", the name its copied
            // object gets in this walk.
            for (Mesh::Bone& bone : mesh->m_Bones)
                bone.name = UnitCloneName(bone.name, suffix);
            // The bone names have just changed, so the bone state no longer counts as prepared.
            mesh->m_BoneState.prepared = false;
        }
        copy = geom;
    } else {
        copy = new Object(source, name);
    }
    // Either way of copying may leave a parent link on the copy. It is undone first, so that
    // AddChild below makes the one link to the intended parent and the copy is not listed twice.
    if (copy->m_pParent)
        copy->m_pParent->RemoveChild(copy);
    copy->m_pParent = nullptr;
    if (parent)
        parent->AddChild(copy);
    // A copy the scene refuses is handed to m_Unnamed instead of being dropped, since its parent
    // already points to it and its own children are still to be attached below.
    if (!scene.AddObject(copy))
        scene.m_Unnamed.emplace_back(copy);
    // The loop walks a snapshot of the list, because the attaching and detaching done for a
    // child's copy could alter the source's own list and invalidate the iteration.
    const std::vector<Object*> children = source.m_Children;
    for (Object* child : children)
        CloneUnitTree(*child, suffix, scene, copy, deep);
}

int CloneUnitObject(lua_State* state, lua_Scene& self)
{
    const int count = lua_gettop(state);
    // Both names are checked in order, so the log gives the first bad position. A missing argument
    // is reported in the same way as one of the wrong type.
    for (int i = 1; i <= 2; ++i) {
        if (count < i || !lua_isstring(state, i)) {
            LogPrintf(&MainLog, "Error at function Scene::CloneUnitObject bad parameter %d, expected string.\n", i);
            lua_settop(state, 0);
            return 0;
        }
    }
    const std::string unit = lua_tostring(state, 1), suffix = lua_tostring(state, 2);
    // Omitting the third argument means a deep copy. Passing an explicit nil counts as an argument
    // and gives false, whereas 0 gives true, as Lua treats just nil and false as false.
    const bool deep = count < 3 || lua_toboolean(state, 3);
    lua_settop(state, 0);
    Object* source = self.m_pScene ? self.m_pScene->FindObject(unit, Object::TYPE_OBJECT) : nullptr;
    if (!source) {
        LogPrintf(&MainLog, "Error at function Scene::CloneUnitObject. Failed to find unit object %s in scene.\n",
                  unit.c_str());
        return 0;
    }
    // The copy is attached under the source's own parent, so it becomes a sibling of the original;
    // a source without a parent gives a copy without one.
    CloneUnitTree(*source, suffix, *self.m_pScene, source->m_pParent, deep);
    lua_pushstring(state, (unit + suffix).c_str());
    return 1;
}

// The lua_Scene of a scene, made once and kept as a global of its name.
void PushScene(lua_State* state, Scene* scene, const std::string& global)
{
    lua_getfield(state, LUA_GLOBALSINDEX, global.c_str());
    if (lua_Scene* existing = LuaToNative<lua_Scene>(state, -1)) {
        // The global is reused only while it stands for this very scene. If the name now maps to
        // another Scene, a fresh lua_Scene is made with an empty m_Made, so wrappers bound to the
        // old scene are not handed out for the new one.
        if (existing->m_pScene == scene)
            return;
    }
    lua_pop(state, 1);
    lua_getfield(state, LUA_GLOBALSINDEX, "lua_Scene");
    if (lua_pcall(state, 0, 1, 0) != 0 || !LuaToNative<lua_Scene>(state, -1)) {
        lua_settop(state, 0);
        lua_pushnil(state);
        return;
    }
    LuaToNative<lua_Scene>(state, -1)->m_pScene = scene;
    lua_pushvalue(state, -1);
    lua_setfield(state, LUA_GLOBALSINDEX, global.c_str());
}

int GetScene(lua_State* state, lua_Proxy& self)
{
    lua_settop(state, 0);
    auto it = self.m_Scenes.find(self.m_sOwnScene);
    if (it == self.m_Scenes.end()) {
        lua_pushnil(state);
        return 1;
    }
    // A scene registered as "Main" appears to scripts as the global "Scene_Main". GetSceneByName
    // builds the same key, so both methods give the same userdata for the same scene.
    PushScene(state, it->second, "Scene_" + it->first);
    return 1;
}

int GetSceneByName(lua_State* state, lua_Proxy& self)
{
    if (lua_gettop(state) != 1 || !lua_isstring(state, 1)) {
        LogPrintf(&MainLog, "Error: Bad parameter(1) at function lua_Proxy::GetSceneByName expected string.\n");
        lua_settop(state, 0);
        lua_pushnil(state);
        return 1;
    }
    const std::string name = lua_tostring(state, 1);
    lua_settop(state, 0);
    auto it = self.m_Scenes.find(name);
    if (it == self.m_Scenes.end()) {
        lua_pushnil(state);
        return 1;
    }
    PushScene(state, it->second, "Scene_" + name);
    return 1;
}

int GetTime(lua_State* state, lua_Proxy& self)
{
    LuaStackCheck(state, "lua_Proxy::GetTime", 0);
    lua_settop(state, 0);
    lua_pushnumber(state, self.m_Timer.GetTime());
    return 1;
}

int GetElapsedTime(lua_State* state, lua_Proxy& self)
{
    LuaStackCheck(state, "lua_Proxy::GetElapsedTime", 0);
    lua_settop(state, 0);
    lua_pushnumber(state, self.m_Timer.GetElapsedTime());
    return 1;
}

// The one name argument of a tuning query; false (logged, nil pushed) when it
// is not a string or the proxy has no tuning tree.
bool TuningName(lua_State* state, const lua_Proxy& self, const char* badParameter, const char* noTuning,
                std::string* name)
{
    const bool valid = lua_gettop(state) == 1 && lua_isstring(state, 1);
    if (valid)
        *name = lua_tostring(state, 1);
    lua_settop(state, 0);
    // A bad argument is reported ahead of a missing tuning tree. The nil pushed on failure is
    // already the method's result, so callers just return 1.
    if (!valid || !self.m_pTuning) {
        LogPrintf(&MainLog, "%s", valid ? noTuning : badParameter);
        lua_pushnil(state);
        return false;
    }
    return true;
}

int GetCtrlValue(lua_State* state, lua_Proxy& self)
{
    std::string name;
    if (!TuningName(state, self, "Error: Bad parameter(1) at function lua_Proxy::GetLuaString expected string.\n",
                    "Error at function lua_Proxy::GetCtrlValue TunningControl is not set.\n", &name))
        return 1;
    // The name is used as given, without the "LuaVariables." prefix that RegisterInCtrl adds. A
    // value registered as "Speed" is thus read here as "LuaVariables.Speed".
    lua_pushnumber(state, *self.m_pTuning->GetValuePtr(name));
    return 1;
}

int ValueChanged(lua_State* state, lua_Proxy& self)
{
    std::string name;
    if (!TuningName(state, self, "Error: Bad parameter(1) at function lua_Proxy::ValueChanged expected string.\n",
                    "Error at function lua_Proxy::ValueChanged TunningControl is not set.\n", &name))
        return 1;
    lua_pushboolean(state, self.m_ChangedValues.count(name) != 0);
    return 1;
}

int SendMessage(lua_State* state, lua_Proxy& self)
{
    if (lua_gettop(state) != 1 || !lua_isstring(state, 1)) {
        LogPrintf(&MainLog, "Error: Bad parameter(1) at function lua_Proxy::SendMessage expected string.\n");
        lua_settop(state, 0);
        return 0;
    }
    const std::string text = lua_tostring(state, 1);
    lua_settop(state, 0);
    // Receivers run in order, before the script's call returns. The loop iterates over the live
    // vector, so a receiver must not add or remove entries in m_Receivers.
    for (const auto& receiver : self.m_Receivers)
        receiver(text);
    return 0;
}

int RegisterInCtrl(lua_State* state, lua_Proxy& self)
{
    const int types[4] = {LUA_TSTRING, LUA_TSTRING, LUA_TBOOLEAN, LUA_TSTRING};
    for (int i = 1; i <= 4; ++i) {
        // The count is tested inside the loop, so a call with three arguments is reported as a bad
        // parameter 1. The flag must be a real boolean, since lua_toboolean would turn other types
        // into true or false without complaint. The function name is required even when the flag
        // is false.
        const bool ok = lua_gettop(state) == 4 && (types[i - 1] == LUA_TBOOLEAN ? lua_type(state, i) == LUA_TBOOLEAN
                                                                                : lua_isstring(state, i) != 0);
        if (!ok) {
            LogPrintf(&MainLog, "Error: Bad parameter(%d) at function lua_Proxy::RegisterInCtrl expected %s\n", i,
                      types[i - 1] == LUA_TBOOLEAN ? "boolean" : "string");
            lua_settop(state, 0);
            return 0;
        }
    }
    LuaCtrlValue value;
    value.m_sGlobal = lua_tostring(state, 1);
    value.m_sParameter = std::string("LuaVariables.") + lua_tostring(state, 2);
    value.m_bCoroutine = lua_toboolean(state, 3);
    value.m_sFunction = lua_tostring(state, 4);
    value.m_pTuning = self.m_pTuning;
    lua_settop(state, 0);
    // The entry is stored before its first update, and Update runs on the local copy. The started
    // function may call RegisterInCtrl itself, and the vector growing then cannot invalidate the
    // object being updated. Registering the same global twice adds a second entry.
    self.m_CtrlValues.push_back(value);
    value.Update(state);
    return 0;
}

} // namespace

void LuaCtrlValue::Update(lua_State* state) const
{
    if (!m_pTuning)
        return;
    const int top = lua_gettop(state);
    const float value = *m_pTuning->GetValuePtr(m_sParameter);
    lua_pushnumber(state, value);
    // The global is set before the coroutine starts, so the function sees the new value there as
    // well as in its argument.
    lua_setfield(state, LUA_GLOBALSINDEX, m_sGlobal.c_str());
    if (m_bCoroutine) {
        lua_getfield(state, LUA_GLOBALSINDEX, "coroutine");
        lua_getfield(state, -1, "create");
        lua_getfield(state, LUA_GLOBALSINDEX, m_sFunction.c_str());
        // Creates a new coroutine on each update, so the function starts from its beginning and
        // does not continue from an earlier yield. If no function has that name, create raises an
        // error, which is caught and logged here.
        if (lua_pcall(state, 1, 1, 0) != 0) {
            LogPrintf(&MainLog, "LUA: %s\n", lua_tostring(state, -1));
        } else {
            lua_pushvalue(state, -1);
            // Keeps the thread reachable for scripts, which can resume it after a yield: for the
            // function "OnSpeed" the global is "OnSpeed_coroutine". The next update overwrites it.
            lua_setfield(state, LUA_GLOBALSINDEX, (m_sFunction + "_coroutine").c_str());
            lua_getfield(state, -2, "resume");
            // The stack holds the coroutine table, the thread and resume. The insert puts resume
            // below the thread, so that the thread and the value pushed next are its two
            // arguments.
            lua_insert(state, -2);
            lua_pushnumber(state, value);
            if (lua_pcall(state, 2, 2, 0) != 0) {
                LogPrintf(&MainLog, "LUA: %s\n", lua_tostring(state, -1));
            } else if (!lua_toboolean(state, -2)) {
                LogPrintf(&MainLog, "Error while updating ctrl values (coroutine %s).\n", m_sFunction.c_str());
                LogPrintf(&MainLog, "LUA: %s\n", lua_tostring(state, -1));
            }
        }
    }
    // Drops whatever the branches above left behind, so Update is stack-neutral on its success and
    // error paths alike.
    lua_settop(state, top);
}

const std::vector<LuaMethod>& LuaType<lua_Scene>::Methods()
{
    // Built once, on the first call. Scripts reach a method by the string given here, so renaming
    // a C++ function leaves scripts working, while changing the string breaks them.
    static const std::vector<LuaMethod> methods = {
        {"GetObject", LuaDispatch<lua_Scene, lua_Scene, GetObject>},
        {"GetGeomObject", LuaDispatch<lua_Scene, lua_Scene, GetGeomObject>},
        {"FillTableWithObjectNames", LuaDispatch<lua_Scene, lua_Scene, FillTableWithObjectNames>},
        {"FillTableWithGeomObjectNames", LuaDispatch<lua_Scene, lua_Scene, FillTableWithGeomObjectNames>},
        {"HasObject", LuaDispatch<lua_Scene, lua_Scene, HasObject>},
        {"CloneUnitObject", LuaDispatch<lua_Scene, lua_Scene, CloneUnitObject>},
    };
    return methods;
}

const std::vector<LuaMethod>& LuaType<lua_Proxy>::Methods()
{
    static const std::vector<LuaMethod> methods = {
        {"GetScene", LuaDispatch<lua_Proxy, lua_Proxy, GetScene>},
        {"RegisterInCtrl", LuaDispatch<lua_Proxy, lua_Proxy, RegisterInCtrl>},
        {"GetTime", LuaDispatch<lua_Proxy, lua_Proxy, GetTime>},
        {"GetElapsedTime", LuaDispatch<lua_Proxy, lua_Proxy, GetElapsedTime>},
        {"GetCtrlValue", LuaDispatch<lua_Proxy, lua_Proxy, GetCtrlValue>},
        {"ValueChanged", LuaDispatch<lua_Proxy, lua_Proxy, ValueChanged>},
        {"GetSceneByName", LuaDispatch<lua_Proxy, lua_Proxy, GetSceneByName>},
        {"SendMessage", LuaDispatch<lua_Proxy, lua_Proxy, SendMessage>},
    };
    return methods;
}

void RegisterLuaSceneApi(CLuaHost& host)
{
    // These names are also looked up as globals by PushScene and PushWrapper when they make
    // userdata, so a change here must be repeated there.
    host.RegisterFunction(LuaConstruct<lua_Scene>, "lua_Scene");
    host.RegisterFunction(LuaConstruct<lua_Object>, "lua_Object");
    host.RegisterFunction(LuaConstruct<lua_GeomObject>, "lua_GeomObject");
    host.RegisterFunction(LuaConstruct<lua_Proxy>, "lua_Proxy");
}

// The false leaves ownership with the caller, so the proxy has to outlive the scripts' use of this
// userdata.
void PushLuaProxy(lua_State* state, lua_Proxy* proxy) { LuaPushNew<lua_Proxy>(state, proxy, false); }
