#include "Graphics/LuaHost.h"

#include "Graphics/StorageText.h"
#include "Utils/Log.h"

#include <lua.hpp>

Storage::IStorage* LuaStorage = nullptr;
std::vector<std::string> LuaRequirePatterns;
std::set<std::string> LuaLoadedPaths;
LuaVariableMap* LuaCurrentVariables = nullptr;
std::set<std::string> LuaUnknownVariables;
std::string LuaPrintBuffer;
std::string LuaScriptName;
int32_t LuaBlockIndex = -1;

namespace {

void OpenLibrary(lua_State* state, lua_CFunction open)
{
    lua_pushcfunction(state, open);
    lua_call(state, 0, 0);
}

// Lua from content must not hang the renderer: a run (a block with what it
// requires) ends with an error after this many instructions. Effect scripts
// generate shader text and stay far below it.
constexpr int InstructionStep = 10000;
constexpr uint64_t MaxInstructions = 100000000;
uint64_t g_uInstructionsRun = 0;

int StopScript(lua_State* state)
{
    return luaL_error(state, "script stopped: it ran more than %d million instructions",
                      static_cast<int>(MaxInstructions / 1000000));
}

void CountInstructions(lua_State* state, lua_Debug*)
{
    g_uInstructionsRun += InstructionStep;
    if (g_uInstructionsRun > MaxInstructions)
        StopScript(state);
}

// pcall and xpcall (the original is the upvalue) hand the stop on, so a
// script cannot catch it and loop on.
int GuardedProtectedCall(lua_State* state)
{
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
    if (g_uInstructionsRun > MaxInstructions)
        return StopScript(state);
    return lua_gettop(state);
}

// Content scripts may not reach the file system or load binary chunks:
// the file loaders and the chunk loaders of the base library go, os keeps
// only clock, time and date, and protected calls pass a stop on.
void RestrictLibraries(lua_State* state)
{
    for (const char* name : {"dofile", "loadfile", "load", "loadstring"}) {
        lua_pushnil(state);
        lua_setfield(state, LUA_GLOBALSINDEX, name);
    }
    lua_getfield(state, LUA_GLOBALSINDEX, "os");
    lua_newtable(state);
    for (const char* name : {"clock", "time", "date"}) {
        lua_getfield(state, -2, name);
        lua_setfield(state, -2, name);
    }
    lua_setfield(state, LUA_GLOBALSINDEX, "os");
    lua_pop(state, 1);
    for (const char* name : {"pcall", "xpcall"}) {
        lua_getfield(state, LUA_GLOBALSINDEX, name);
        lua_pushcclosure(state, GuardedProtectedCall, 1);
        lua_setfield(state, LUA_GLOBALSINDEX, name);
    }
}

// Every argument must be a string or a number; raises "incorrect argument" otherwise.
const char* ArgumentText(lua_State* state, int index)
{
    if (!lua_isstring(state, index)) {
        lua_pushstring(state, "incorrect argument");
        lua_error(state);
    }
    return lua_tostring(state, index);
}

} // namespace

CLuaHost::CLuaHost(Storage::IStorage* storage)
{
    m_pState = luaL_newstate();
    OpenLibraries();
    LuaStorage = storage;
    LuaRequirePatterns.push_back("?.lua");
    LuaRequirePatterns.push_back("?");
    m_sVariableTableName = "Variable";
    CreateVariableTable();
    RegisterFunction(LuaPrintToLog, "PrintToLog");
    RegisterFunction(LuaRequire, "require");
    RegisterFunction(LuaPrint, "print");
}

CLuaHost::~CLuaHost()
{
    lua_close(m_pState);
    m_sVariableTableName.clear();
    m_Functions.clear();
}

void CLuaHost::OpenLibraries()
{
    OpenLibrary(m_pState, luaopen_base);
    OpenLibrary(m_pState, luaopen_table);
    OpenLibrary(m_pState, luaopen_math);
    OpenLibrary(m_pState, luaopen_string);
    OpenLibrary(m_pState, luaopen_os);
    RestrictLibraries(m_pState);
    // Compiled traces skip count hooks, so the scripts run interpreted.
    luaJIT_setmode(m_pState, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    lua_sethook(m_pState, CountInstructions, LUA_MASKCOUNT, InstructionStep);
}

void CLuaHost::RegisterFunction(lua_CFunction function, const std::string& name)
{
    m_Functions.emplace_back(function, name);
    lua_pushcclosure(m_pState, function, 0);
    lua_setfield(m_pState, LUA_GLOBALSINDEX, name.c_str());
}

void CLuaHost::CreateVariableTable()
{
    if (m_sVariableTableName.empty())
        return;
    lua_newtable(m_pState);
    lua_setfield(m_pState, LUA_GLOBALSINDEX, m_sVariableTableName.c_str());
    lua_pushcclosure(m_pState, LuaVariableIndex, 0);
    lua_setfield(m_pState, LUA_GLOBALSINDEX, "__variable_index");

    lua_getfield(m_pState, LUA_GLOBALSINDEX, m_sVariableTableName.c_str());
    lua_newtable(m_pState);
    lua_getfield(m_pState, LUA_GLOBALSINDEX, "__variable_index");
    lua_setfield(m_pState, -2, "__index");
    lua_setmetatable(m_pState, -2);
    lua_pop(m_pState, 1);
}

void CLuaHost::ResetState()
{
    lua_close(m_pState);
    m_pState = luaL_newstate();
    OpenLibraries();
    CreateVariableTable();
    for (const auto& [function, name] : m_Functions) {
        lua_pushcclosure(m_pState, function, 0);
        lua_setfield(m_pState, LUA_GLOBALSINDEX, name.c_str());
    }
}

bool CLuaHost::RunChunk(const std::string& code, const char* chunkName)
{
    // Text only: the text form stops at the first zero byte, as a C string would.
    std::string text(code.c_str());
    if (luaL_loadbufferx(m_pState, text.data(), text.size(), chunkName, "t") != 0)
        return false;
    g_uInstructionsRun = 0;
    return lua_pcall(m_pState, 0, LUA_MULTRET, 0) == 0;
}

std::string ExpandRequirePattern(const std::string& pattern, const std::string& name)
{
    std::string path;
    for (char c : pattern) {
        if (c == '?')
            path += name;
        else
            path += c;
    }
    return path;
}

int LuaPrintToLog(lua_State* state)
{
    int count = lua_gettop(state);
    for (int i = 1; i <= count; ++i) {
        const char* text = ArgumentText(state, i);
        LogPrintf(&MainLog, "%s(%i) ", LuaScriptName.c_str(), LuaBlockIndex);
        LogPrintf(&MainLog, "- %s \n", text);
    }
    return 0;
}

int LuaPrint(lua_State* state)
{
    int count = lua_gettop(state);
    for (int i = 1; i <= count; ++i)
        LuaPrintBuffer += ArgumentText(state, i);
    return 0;
}

int LuaRequire(lua_State* state)
{
    int count = lua_gettop(state);
    for (int i = 1; i <= count; ++i) {
        std::string name = ArgumentText(state, i);
        for (const std::string& pattern : LuaRequirePatterns) {
            std::string path = ExpandRequirePattern(pattern, name);
            if (!LuaLoadedPaths.insert(path).second)
                continue;
            if (!LuaStorage)
                continue;
            std::vector<std::string> files;
            LuaStorage->Find(path, &files);
            for (const std::string& file : files) {
                std::string contents;
                if (!ReadStorageText(*LuaStorage, file, contents))
                    continue;
                int top = lua_gettop(state);
                bool ok = luaL_loadbufferx(state, contents.c_str(), std::char_traits<char>::length(contents.c_str()),
                                           file.c_str(), "t") == 0 &&
                          lua_pcall(state, 0, LUA_MULTRET, 0) == 0;
                if (!ok)
                    LogPrintf(&MainLog, "Error LoadLuaLibraries in file '%s' = %i \n", file.c_str(), 1);
                lua_settop(state, top);
            }
        }
    }
    return 0;
}

int LuaVariableIndex(lua_State* state)
{
    if (!lua_isstring(state, -1))
        return 1; // the key itself
    std::string key = lua_tostring(state, -1);
    if (LuaCurrentVariables) {
        auto it = LuaCurrentVariables->find(key);
        if (it != LuaCurrentVariables->end()) {
            lua_pushnumber(state, it->second ? *it->second : 0);
            return 1;
        }
    }
    LuaUnknownVariables.insert(key);
    lua_pushnumber(state, 0);
    return 1;
}
