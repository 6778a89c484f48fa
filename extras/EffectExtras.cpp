#include "EffectExtras.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/EffectManager.h"
#include "Graphics/EffectVariable.h"
#include "Graphics/Material.h"
#include "Graphics/Pass.h"
#include "Graphics/Technique.h"
#include "Utils/Log.h"

#include "Engine/Effect.h"

#include <algorithm>
#include <map>

namespace {

void LogMatrix(const char* head, const char* indent, const D3DMATRIX& m)
{
    LogPrintf(&MainLog, "%s%f, %f, %f, %f\n", head, m._11, m._12, m._13, m._14);
    LogPrintf(&MainLog, "%s%f, %f, %f, %f\n", indent, m._21, m._22, m._23, m._24);
    LogPrintf(&MainLog, "%s%f, %f, %f, %f\n", indent, m._31, m._32, m._33, m._34);
    LogPrintf(&MainLog, "%s%f, %f, %f, %f)", indent, m._41, m._42, m._43, m._44);
}

} // namespace

void LogVariableValue(const EffectVariable& variable)
{
    switch (variable.GetType()) {
    case TVUndefined:
        LogPrintf(&MainLog, "TVUndefined:?;");
        break;
    case TVDWORD:
        LogPrintf(&MainLog, "TVDWORD:%i", int(variable.GetDWORD()));
        break;
    case TVVector: {
        const EffectVector4& v = variable.GetVector();
        LogPrintf(&MainLog, "TVVector:(%f, %f, %f, %f)", v.x, v.y, v.z, v.w);
        break;
    }
    case TVMatrix:
        LogMatrix("TVMatrix:(", "          ", variable.GetMatrix());
        break;
    case TVTexture:
        LogPrintf(&MainLog, "TVTexture:(-----)");
        break;
    case TVMatrixArray:
        for (uint32_t i = 0; i < variable.GetMatrixCount() && variable.GetMatrixArray(); ++i) {
            const std::string head = "TVMatrixArray[" + std::to_string(i) + "]:(";
            LogMatrix(head.c_str(), "                  ", variable.GetMatrixArray()[i]);
        }
        break;
    case TVVectorArray:
        for (uint32_t i = 0; i < variable.GetVectorCount() && variable.GetVectorArray(); ++i) {
            const EffectVector4& v = variable.GetVectorArray()[i];
            LogPrintf(&MainLog, "TVVectorArray[%u]:(%f, %f, %f, %f)", i, v.x, v.y, v.z, v.w);
        }
        break;
    default:
        LogPrintf(&MainLog, "Error in %s, line %u\n", __FILE__, __LINE__);
        break;
    }
}

void LogTechniqueVariables(const Technique& technique)
{
    LogPrintf(&MainLog, "Variables========================= \n");
    // The table is unordered; name order keeps the listing stable.
    const std::map<std::string, const EffectVariableRef*> sorted = [&] {
        std::map<std::string, const EffectVariableRef*> byName;
        for (const auto& [name, reference] : technique.GetVariables())
            byName[name] = &reference;
        return byName;
    }();
    for (const auto& [name, reference] : sorted) {
        LogPrintf(&MainLog, ">>> %s >>>", name.c_str());
        if (reference->variable)
            LogVariableValue(*reference->variable);
        LogPrintf(&MainLog, "\n");
    }
    LogPrintf(&MainLog, "================================== \n");
}

Technique& FindValidTechnique(Effect& effect)
{
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    for (Technique& technique : effect.GetTechniques()) {
        bool valid = true;
        for (const Pass& pass : technique.GetPasses()) {
            states->PushStates();
            if (technique.GetUpdateCallback())
                technique.GetUpdateCallback()(technique);
            pass.Apply();
            DWORD passes = 0;
            valid = states->m_pDevice && SUCCEEDED(states->m_pDevice->ValidateDevice(&passes));
            states->PopStates();
            if (!valid)
                break;
        }
        if (valid)
            return technique;
    }
    LogPrintf(&MainLog, "Error: Can't find valid technique in effect %s\n", effect.GetFileName().c_str());
    static Technique empty;
    return empty;
}

bool ConditionMatchesMaps(const std::vector<std::string>& condition, const std::vector<std::string>& maps)
{
    if (condition.size() != maps.size())
        return false;
    return std::all_of(condition.begin(), condition.end(), [&](const std::string& name) {
        return std::find(maps.begin(), maps.end(), name) != maps.end();
    });
}

void AppendConditionMapNames(const EffectFileInfo& info, std::vector<std::string>& names)
{
    const std::vector<std::string>& required = info.GetRequiredMaps();
    names.insert(names.end(), required.begin(), required.end());
}

void MakeMetaEffectWithoutStaticVariables(Effect* effect, std::map<std::string, int32_t*>* variables)
{
    if (!effect || !effect->IsMeta())
        return;
    CLuaMetaText& text = effect->GetMetaText();
    bool run = false;
    if (!text.IsUpdated()) {
        LuaVariableMap empty;
        if (!text.Update(variables ? *variables : empty).empty())
            LogPrintf(&MainLog, "Error in MakeMetaEffectWithoutStaticVariables - pNewAccessedVariables exist \n");
        run = true;
    }
    if (run || !effect->IsCompiled())
        effect->LoadCompiledMetaEffect();
}

void LogMaterialMaps(const Material& material)
{
    // Printed in byte order of their names; the numbers are the map slots.
    static const struct {
        const char* name;
        int slot;
    } kinds[] = {{"Alpha", MaterialEffect::SlotAlpha},
                 {"Bump", MaterialEffect::SlotBump},
                 {"Diffuse", MaterialEffect::SlotDiffuse},
                 {"Diffuse2", MaterialEffect::SlotDiffuse2},
                 {"Diffuse3", MaterialEffect::SlotDiffuse3},
                 {"DiffuseAlpha", MaterialEffect::SlotDiffuseAlpha},
                 {"EnvAlpha", MaterialEffect::SlotEnvironmentAlpha},
                 {"Environment", MaterialEffect::SlotEnvironment},
                 {"Light", MaterialEffect::SlotLight},
                 {"Projection", MaterialEffect::SlotProjection},
                 {"Specular", MaterialEffect::SlotSpecular}};
    std::string line;
    const std::vector<MaterialEffect::MapSlot>& slots = material.m_Effect.m_Slots;
    for (const auto& kind : kinds) {
        if (size_t(kind.slot) >= slots.size() || !slots[size_t(kind.slot)].present)
            continue;
        line += line.empty() ? "" : ", ";
        line += kind.name;
    }
    LogPrintf(&MainLog, "Material: %s\n", material.m_sName.c_str());
    LogPrintf(&MainLog, "Maps: %s\n", line.c_str());
}
