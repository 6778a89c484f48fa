#include "Engine/Effect.h"

#include "Graphics/EffectXmlLoader.h"
#include "Utils/Log.h"

#include <tinyxml.h>

namespace {

// The first block "<X>...</X>" that lies on one line, searched from position
// "from" (what the expression (<X>)(.*?)(</X>) finds, since "." stops at line ends).
bool FindOneLineBlock(const std::string& text, const std::string& open, const std::string& close, size_t from,
                      size_t& start, size_t& end)
{
    for (size_t at = text.find(open, from); at != std::string::npos; at = text.find(open, at + 1)) {
        size_t body = at + open.size();
        size_t closing = text.find(close, body);
        if (closing == std::string::npos)
            return false;
        if (text.find_first_of("\r\n", body) < closing)
            continue;
        start = at;
        end = closing + close.size();
        return true;
    }
    return false;
}

} // namespace

Effect::Effect()
    : m_bMeta(false)
    , m_bCompiled(false)
{
}

void Effect::AddTechnique(const Technique& technique)
{
    m_Techniques.push_back(technique);
    m_Techniques.back().SetEffectName(m_sName);
}

void Effect::AddConditionTexture(const std::string& name, const std::string& type)
{
    m_ConditionTextures.push_back({name, type});
}

bool Effect::LoadMetaEffect(const char* text, size_t length)
{
    m_MetaText.SetSource(std::string(text, length));
    m_MetaText.Parse();
    if (!m_MetaText.HasBlocks())
        return false;
    m_sName.clear();
    m_Techniques.clear();
    m_ConditionTextures.clear();
    m_bMeta = true;
    ParseMetaBlock("Name");
    ParseMetaBlock("Condition");
    return true;
}

void Effect::ParseMetaBlock(const std::string& blockName)
{
    if (blockName != "Name" && blockName != "Condition") {
        LogPrintf(&MainLog, "Error: unknown block name '%s' in meta effect \n", blockName.c_str());
        return;
    }
    const std::string& source = m_MetaText.GetSource();
    std::string open = "<" + blockName + ">";
    std::string close = "</" + blockName + ">";
    size_t start = 0;
    size_t end = 0;
    if (!FindOneLineBlock(source, open, close, 0, start, end))
        return;

    TiXmlDocument document;
    document.Parse(source.substr(start, end - start).c_str());
    TiXmlElement* root = document.RootElement();
    EffectXmlLoader loader;
    loader.SetTarget(this);
    if (blockName == "Name") {
        if (root)
            m_sName = EffectXmlLoader::GetElementText(root);
        return;
    }
    if (root)
        loader.ReadCondition(root);
    size_t nextStart = 0;
    size_t nextEnd = 0;
    if (FindOneLineBlock(source, open, close, end, nextStart, nextEnd))
        LogPrintf(&MainLog, "Error: second %s block in meta effect \n", blockName.c_str());
}

void Effect::LoadCompiledMetaEffect()
{
    m_ConditionTextures.clear();
    m_Techniques.clear();
    EffectXmlLoader loader;
    const std::string& output = m_MetaText.GetResult();
    loader.LoadEffectXml(output.c_str(), output.size(), this);
    if (!loader.GetMessages().empty()) {
        LogPrintf(&MainLog, "Messages on load meta effect %s:\n", m_sName.c_str());
        for (const std::string& message : loader.GetMessages())
            LogPrintf(&MainLog, "%s\n", message.c_str());
    }
    m_bCompiled = true;
}
