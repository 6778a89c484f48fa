// A loaded effect description: its techniques, the texture maps its condition
// requires, and, for a meta effect, the Lua meta text from which a material
// compiles its own copy.
#pragma once

#include "Graphics/LuaMetaText.h"
#include "Graphics/Technique.h"

#include <string>
#include <utility>
#include <vector>

struct EffectConditionTexture {
    std::string name;
    std::string type;
};

class Effect {
public:
    Effect();

    void AddTechnique(const Technique& technique);
    void AddConditionTexture(const std::string& name, const std::string& type);
    std::string GetName() const { return m_sName; }
    void SetName(const std::string& name) { m_sName = name; }

    // Meta effects: false when the text holds no Lua block (load it as a plain description).
    bool LoadMetaEffect(const char* text, size_t length);
    void ParseMetaBlock(const std::string& blockName);
    // Loads the meta text's current output as this effect's techniques.
    void LoadCompiledMetaEffect();

    std::vector<Technique>& GetTechniques() { return m_Techniques; }
    const std::vector<Technique>& GetTechniques() const { return m_Techniques; }
    const std::vector<EffectConditionTexture>& GetConditionTextures() const { return m_ConditionTextures; }
    CLuaMetaText& GetMetaText() { return m_MetaText; }
    bool IsMeta() const { return m_bMeta; }
    bool IsCompiled() const { return m_bCompiled; }
    const std::string& GetFileName() const { return m_sFileName; }
    void SetFileName(const std::string& name) { m_sFileName = name; }

private:
    std::vector<Technique> m_Techniques;
    std::string m_sName;
    std::vector<EffectConditionTexture> m_ConditionTextures;
    CLuaMetaText m_MetaText;
    bool m_bMeta;
    bool m_bCompiled;
    std::string m_sFileName;
};
