#include "Graphics/Technique.h"

#include "Utils/Log.h"
#include "Utils/TuningControl/Leaf.h"
#include "Utils/TuningControl/NodePath.h"
#include "Utils/TuningControl/TuningControl.h"

uint32_t Technique::NextId()
{
    static uint32_t counter = 0;
    return ++counter;
}

Technique::Technique()
    : m_uId(NextId())
{
}

Technique::Technique(const Technique& other)
    : m_uId(0)
{
    *this = other;
}

Technique& Technique::operator=(const Technique& other)
{
    if (this == &other)
        return *this;
    m_Passes = other.m_Passes;
    m_sName = other.m_sName;
    m_sEffectName = other.m_sEffectName;
    m_UpdateCallback = other.m_UpdateCallback;
    m_Uses = other.m_Uses;

    m_Variables.clear();
    for (const auto& [name, entry] : other.m_Variables) {
        EffectVariableRef& copy = m_Variables[name];
        if (entry.variable)
            copy.variable = std::make_shared<EffectVariable>(*entry.variable);
        for (int i = 0; i < 4; ++i)
            copy.tuningNames[i] = entry.tuningNames[i];
    }
    for (Pass& pass : m_Passes)
        pass.BindVariables(m_Variables);
    m_uId = NextId();
    return *this;
}

void Technique::Clear()
{
    m_sName.clear();
    m_Passes.clear();
    m_Variables.clear();
    m_Uses.clear();
    m_uId = NextId();
}

void Technique::SetEffectName(const std::string& name)
{
    m_sEffectName = name;
    for (auto& [variableName, entry] : m_Variables)
        if (entry.variable)
            entry.variable->SetEffectName(name);
}

EffectVariablePtr Technique::GetVariable(const std::string& name)
{
    EffectVariableRef& entry = m_Variables[name];
    if (!entry.variable)
        entry.variable = std::make_shared<EffectVariable>(name, m_sEffectName);
    return entry.variable;
}

void Technique::ReferenceVariable(const std::string& name, int32_t passIndex, const std::string& tuningX,
                                  const std::string& tuningY, const std::string& tuningZ, const std::string& tuningW)
{
    if (!m_Variables.count(name)) {
        EffectVariableRef& entry = m_Variables[name];
        entry.variable = std::make_shared<EffectVariable>(name, m_sEffectName);
        entry.tuningNames[0] = tuningX;
        entry.tuningNames[1] = tuningY;
        entry.tuningNames[2] = tuningZ;
        entry.tuningNames[3] = tuningW;
    }
    m_Uses[name].push_back(passIndex);
}

EffectVariableRef* Technique::FindEntry(const std::string& name)
{
    auto it = m_Variables.find(name);
    if (it == m_Variables.end() || !it->second.variable) {
        LogPrintf(&MainLog, "Error: Can't find variable \"%s\" in effect \"%s\"\n", name.c_str(),
                  m_sEffectName.c_str());
        return nullptr;
    }
    return &it->second;
}

void Technique::SetMatrix(const std::string& name, const D3DMATRIX& matrix)
{
    if (EffectVariableRef* entry = FindEntry(name))
        entry->variable->SetMatrix(matrix);
}

void Technique::SetVector(const std::string& name, const EffectVector4& vector)
{
    if (EffectVariableRef* entry = FindEntry(name))
        entry->variable->SetVector(vector);
}

void Technique::SetTexture(const std::string& name, IDirect3DBaseTexture9* texture)
{
    if (EffectVariableRef* entry = FindEntry(name))
        entry->variable->SetTexture(texture);
}

void Technique::SetVectorComponent(const std::string& name, int component, float value)
{
    if (!IsUsed(name))
        return;
    EffectVariablePtr variable = GetVariable(name);
    EffectVector4 vector = variable->GetVector();
    float* components[] = {&vector.x, &vector.y, &vector.z, &vector.w};
    *components[component] = value;
    variable->SetVector(vector);
}

void Technique::RegisterTuning(const std::function<Technique*()>& selectedTechnique, TuningControl& tuning,
                               const std::string& prefix)
{
    for (const auto& [name, entry] : m_Variables) {
        for (int i = 0; i < 4; ++i) {
            if (entry.tuningNames[i].empty())
                continue;
            std::string variableName = name;
            tuning.Register(prefix + entry.tuningNames[i], [selectedTechnique, variableName, i](float value) {
                if (Technique* technique = selectedTechnique())
                    technique->SetVectorComponent(variableName, i, value);
            });
        }
    }
}

void Technique::ApplyTuningValues(TuningControl& tuning, const std::string& prefix)
{
    for (const auto& [name, entry] : m_Variables) {
        for (int i = 0; i < 4; ++i) {
            if (entry.tuningNames[i].empty())
                continue;
            std::string parameter = prefix + entry.tuningNames[i];
            if (!tuning.Exists(parameter)) {
                TuningControl::CLeaf* created = tuning.GetPath().GetLeaf(parameter);
                created->MarkShownAndUsed();
                created->GetFirstValue().m_fCurrent = 0;
            }
            TuningControl::CLeaf* leaf = tuning.GetPath().GetLeaf(parameter);
            leaf->MarkShownAndUsed();
            SetVectorComponent(name, i, leaf->GetFirstValue().m_fCurrent);
        }
    }
}
