// A text with embedded Lua blocks, "<lua>" ... "</lua>": each block is run and
// replaced by what it printed. Effect files are such texts; a material expands
// its copy with its own integer values before the result is loaded.
#pragma once

#include "Graphics/LuaHost.h"

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

struct LuaMetaBlock {
    std::string code;
    std::string output;
};

struct LuaMetaPart {
    bool isBlock = false;
    int32_t index = 0;
};

class CLuaMetaText {
public:
    CLuaMetaText();

    void SetSource(const std::string& source);
    const std::string& GetSource() const { return m_sSource; }
    void SetHost(CLuaHost* host) { m_pHost = host; }
    CLuaHost* GetHost() const { return m_pHost; }

    void Parse();
    bool HasBlocks() const { return !m_Blocks.empty(); }
    // Runs every block; returns the names read through Variable that the values
    // lacked (valid until the next update of any meta text).
    const std::set<std::string>& Update(LuaVariableMap& variables);

    const std::string& GetResult() const { return m_sResult; }
    bool IsUpdated() const { return m_bUpdated; }
    const std::vector<std::string>& GetPieces() const { return m_Pieces; }
    const std::vector<LuaMetaBlock>& GetBlocks() const { return m_Blocks; }

private:
    bool m_bUpdated;
    CLuaHost* m_pHost;
    std::string m_sOpenTag;
    std::string m_sCloseTag;
    std::string m_sSource;
    std::string m_sResult;
    std::vector<std::string> m_Pieces;
    std::vector<LuaMetaBlock> m_Blocks;
    std::list<LuaMetaPart> m_Parts;
};

// Every LF not preceded by a CR becomes CR LF.
std::string ConvertLineEndsToCrLf(const std::string& text);

// Expands the text with the given named values: every name the blocks read
// and the values lack is added (as 0) and the blocks run again, at most
// MaxMetaCompileRounds times; false (logged) when the Lua keeps asking for
// new names.
constexpr int MaxMetaCompileRounds = 32;
bool CompileMetaText(CLuaMetaText& text, std::map<std::string, int32_t>& values, const std::string& scriptName);
