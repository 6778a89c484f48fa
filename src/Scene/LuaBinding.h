// The userdata plumbing of the scripting interface: each type is a userdata
// holding a pointer to its native record, with a locked metatable whose
// __index is the method table; a method is called with its native record
// and sees only its own arguments.
#pragma once

#include "Scene/LuaSceneApi.h"
#include "Utils/Log.h"

#include <lua.hpp>

#include <vector>

template <class T>
struct LuaType;

#define QUELLMOOR_LUA_TYPE(T)                                                                                          \
    template <>                                                                                                        \
    struct LuaType<T> {                                                                                                \
        static constexpr const char* name = #T;                                                                        \
        static const std::vector<struct LuaMethod>& Methods();                                                         \
    }

struct LuaMethod;
QUELLMOOR_LUA_TYPE(lua_Scene);
QUELLMOOR_LUA_TYPE(lua_Object);
QUELLMOOR_LUA_TYPE(lua_GeomObject);
QUELLMOOR_LUA_TYPE(lua_Proxy);

// The lua_Object or lua_GeomObject record at index; null for anything else.
lua_Object* LuaToAnyObject(lua_State* state, int index);
// Points the wrapper at index to object of scene.
void LuaBindObject(lua_State* state, int index, Object* object, Scene* scene);

template <class T>
struct LuaBox {
    T* native;
    bool owned;
};

struct LuaMethod {
    const char* name;
    lua_CFunction function;
};

template <class T>
int LuaCollect(lua_State* state)
{
    auto* box = static_cast<LuaBox<T>*>(lua_touserdata(state, 1));
    if (box && box->owned)
        delete box->native;
    return 0;
}

// Pushes the type's metatable, making it on first use.
template <class T>
void LuaPushMetatable(lua_State* state)
{
    if (luaL_newmetatable(state, LuaType<T>::name)) {
        lua_newtable(state);
        for (const LuaMethod& method : LuaType<T>::Methods())
            if (method.name) {
                lua_pushcfunction(state, method.function);
                lua_setfield(state, -2, method.name);
            }
        lua_setfield(state, -2, "__index");
        lua_pushcfunction(state, LuaCollect<T>);
        lua_setfield(state, -2, "__gc");
        // Scripts may not read or replace the method table.
        lua_pushstring(state, "locked");
        lua_setfield(state, -2, "__metatable");
    }
}

template <class T>
T* LuaPushNew(lua_State* state, T* native, bool owned)
{
    auto* box = static_cast<LuaBox<T>*>(lua_newuserdata(state, sizeof(LuaBox<T>)));
    box->native = native;
    box->owned = owned;
    LuaPushMetatable<T>(state);
    lua_setmetatable(state, -2);
    return native;
}

// The native record of the userdata at index when it is of type T.
template <class T>
T* LuaToNative(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TUSERDATA || !lua_getmetatable(state, index))
        return nullptr;
    luaL_getmetatable(state, LuaType<T>::name);
    const bool same = lua_rawequal(state, -1, -2) != 0;
    lua_pop(state, 2);
    return same ? static_cast<LuaBox<T>*>(lua_touserdata(state, index))->native : nullptr;
}

// The constructor global: a new, empty userdata of the type.
template <class T>
int LuaConstruct(lua_State* state)
{
    lua_settop(state, 0);
    LuaPushNew<T>(state, new T(), true);
    return 1;
}

// Calls method with the native record of self (argument 1), which is then
// removed from the stack.
template <class Self, class Native, int (*Method)(lua_State*, Native&)>
int LuaDispatch(lua_State* state)
{
    Self* self = LuaToNative<Self>(state, 1);
    if (!self) {
        LogPrintf(&MainLog, "Error: a method of %s was called without its object (use ':' to call it)\n",
                  LuaType<Self>::name);
        lua_settop(state, 0);
        return 0;
    }
    lua_remove(state, 1);
    return Method(state, *self);
}

inline void LuaStackCheck(lua_State* state, const char* function, int expected)
{
    const int size = lua_gettop(state);
    if (size != expected) {
        LogPrintf(&MainLog, "Error: Stack size error at function \"%s\".\n", function);
        LogPrintf(&MainLog, "       Correct stack size: %d, current size: %d.\n", expected, size);
    }
}

inline bool LuaAreNumbers(lua_State* state, int first, int count)
{
    for (int i = first; i < first + count; ++i)
        if (!lua_isnumber(state, i))
            return false;
    return true;
}
