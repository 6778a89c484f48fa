#include "Graphics/LuaMetaText.h"

#include "Utils/Log.h"

#include <lua.hpp>

CLuaMetaText::CLuaMetaText()
    : m_bUpdated(false)
    , m_pHost(nullptr)
    , m_sOpenTag("<lua>")
    , m_sCloseTag("</lua>")
{
}

void CLuaMetaText::SetSource(const std::string& source)
{
    m_sSource = source;
    m_bUpdated = false;
}

// The shortest text between the tags is a block, so a plain search does what
// the non-greedy expression (<lua>)([\s\S]*?)(</lua>) would, without its
// recursion depth on long blocks.
void CLuaMetaText::Parse()
{
    m_Pieces.clear();
    m_Blocks.clear();
    m_Parts.clear();
    size_t position = 0;
    for (;;) {
        size_t open = m_sSource.find(m_sOpenTag, position);
        if (open == std::string::npos)
            break;
        size_t codeStart = open + m_sOpenTag.size();
        size_t close = m_sSource.find(m_sCloseTag, codeStart);
        if (close == std::string::npos)
            break;
        if (open > position) {
            m_Pieces.push_back(m_sSource.substr(position, open - position));
            m_Parts.push_back({false, int32_t(m_Pieces.size() - 1)});
        }
        m_Blocks.push_back({m_sSource.substr(codeStart, close - codeStart), std::string()});
        m_Parts.push_back({true, int32_t(m_Blocks.size() - 1)});
        position = close + m_sCloseTag.size();
    }
    if (position < m_sSource.size()) {
        m_Pieces.push_back(m_sSource.substr(position));
        m_Parts.push_back({false, int32_t(m_Pieces.size() - 1)});
    }
}

const std::set<std::string>& CLuaMetaText::Update(LuaVariableMap& variables)
{
    if (!m_Blocks.empty() && m_pHost)
        m_pHost->ResetState();
    LuaLoadedPaths.clear();
    LuaUnknownVariables.clear();
    LuaCurrentVariables = &variables;

    for (size_t i = 0; i < m_Blocks.size(); ++i) {
        LuaMetaBlock& block = m_Blocks[i];
        LuaBlockIndex = int32_t(i);
        LuaPrintBuffer.clear();
        if (m_pHost) {
            lua_State* state = m_pHost->GetState();
            int top = lua_gettop(state);
            if (!m_pHost->RunChunk(block.code, "=block")) {
                const char* error = lua_tostring(state, -1);
                LogPrintf(&MainLog, "Error CLuaMetaText::Update in block:\n");
                MainLog.Write(block.code.c_str());
                MainLog.Write("\n");
                LogPrintf(&MainLog, "Error message: %s\n", error ? error : "");
            }
            lua_settop(state, top);
        }
        block.output = ConvertLineEndsToCrLf(LuaPrintBuffer);
    }
    LuaCurrentVariables = nullptr;

    m_sResult.clear();
    for (const LuaMetaPart& part : m_Parts)
        m_sResult += part.isBlock ? m_Blocks[part.index].output : m_Pieces[part.index];
    m_bUpdated = true;
    return LuaUnknownVariables;
}

std::string ConvertLineEndsToCrLf(const std::string& text)
{
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            result += '\r';
        result += text[i];
    }
    return result;
}

bool CompileMetaText(CLuaMetaText& text, std::map<std::string, int32_t>& values, const std::string& scriptName)
{
    LuaScriptName = scriptName;
    for (int round = 0; round < MaxMetaCompileRounds; ++round) {
        LuaVariableMap variables;
        for (auto& [name, value] : values)
            variables[name] = &value;
        const std::set<std::string>& unknown = text.Update(variables);
        if (unknown.empty())
            return true;
        for (const std::string& name : unknown)
            values.emplace(name, 0);
    }
    LogPrintf(&MainLog, "Error: meta effect %s still asks for new variables after %i rounds; compile stopped\n",
              scriptName.c_str(), MaxMetaCompileRounds);
    return false;
}
