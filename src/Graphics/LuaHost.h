// The one Lua state of the effect system and the globals its scripts see:
// print (into the text being generated), PrintToLog, require (from the
// system's storage only) and the Variable table (named integers of the
// material being compiled). Scripts get the base, table, math and string
// libraries and an os table with clock, time and date only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct lua_State;
typedef int (*lua_CFunction)(lua_State*);

namespace Storage {
class IStorage;
}

// Values the Variable table reads during one update; not owned.
typedef std::map<std::string, int32_t*> LuaVariableMap;

class CLuaHost {
public:
    explicit CLuaHost(Storage::IStorage* storage);
    ~CLuaHost();
    CLuaHost(const CLuaHost&) = delete;
    CLuaHost& operator=(const CLuaHost&) = delete;

    void RegisterFunction(lua_CFunction function, const std::string& name);
    void CreateVariableTable();
    // A fresh state: libraries, Variable and every registered function again.
    void ResetState();
    // Compiles text (never binary chunks) and runs it; false with the error on the stack.
    bool RunChunk(const std::string& code, const char* chunkName);
    lua_State* GetState() const { return m_pState; }

private:
    void OpenLibraries();

    lua_State* m_pState = nullptr;
    std::vector<std::pair<lua_CFunction, std::string>> m_Functions;
    std::string m_sVariableTableName;
};

// Process-wide data of the host's globals (main thread only).
extern Storage::IStorage* LuaStorage;
extern std::vector<std::string> LuaRequirePatterns;
extern std::set<std::string> LuaLoadedPaths;
extern LuaVariableMap* LuaCurrentVariables;
extern std::set<std::string> LuaUnknownVariables;
extern std::string LuaPrintBuffer;
extern std::string LuaScriptName;
extern int32_t LuaBlockIndex;

int LuaPrintToLog(lua_State* state);
int LuaPrint(lua_State* state);
int LuaRequire(lua_State* state);
int LuaVariableIndex(lua_State* state);

std::string ExpandRequirePattern(const std::string& pattern, const std::string& name);
