// A technique of an effect: its passes and the named variables they share.
// Copies are deep: the copy gets its own variables and its passes are bound
// to them, so a material can write its copy without touching the original.
#pragma once

#include "Graphics/Pass.h"

#include <functional>

class TuningControl;
#include <string>
#include <unordered_map>
#include <vector>

class Technique {
public:
    typedef std::function<void(Technique&)> UpdateCallback;

    Technique();
    Technique(const Technique& other);
    Technique& operator=(const Technique& other);

    void Clear();
    void SetEffectName(const std::string& name);
    const std::string& GetEffectName() const { return m_sEffectName; }
    const std::string& GetName() const { return m_sName; }
    void SetName(const std::string& name) { m_sName = name; }
    uint32_t GetId() const { return m_uId; }

    // The variable of that name, made (undefined) when missing.
    EffectVariablePtr GetVariable(const std::string& name);
    bool HasVariable(const std::string& name) const { return m_Variables.count(name) != 0; }
    // Records a reference from a pass, making the variable with these tuning names when new.
    void ReferenceVariable(const std::string& name, int32_t passIndex, const std::string& tuningX,
                           const std::string& tuningY, const std::string& tuningZ, const std::string& tuningW);
    void SetMatrix(const std::string& name, const D3DMATRIX& matrix);
    void SetVector(const std::string& name, const EffectVector4& vector);
    void SetTexture(const std::string& name, IDirect3DBaseTexture9* texture);

    // Exposes the tunable components of the variables under prefix + tuning name.
    // The callbacks write into the technique that selectedTechnique returns at
    // the time of the change (the material's current one, brought up to date;
    // null when it has none).
    void RegisterTuning(const std::function<Technique*()>& selectedTechnique, TuningControl& tuning,
                        const std::string& prefix);
    // Reads the current tuning values into this technique's variables.
    void ApplyTuningValues(TuningControl& tuning, const std::string& prefix);
    // Sets component i of a used vector variable (only an undefined or vector one takes it).
    void SetVectorComponent(const std::string& name, int component, float value);

    std::vector<Pass>& GetPasses() { return m_Passes; }
    const std::vector<Pass>& GetPasses() const { return m_Passes; }
    const EffectVariableMap& GetVariables() const { return m_Variables; }
    const std::unordered_map<std::string, std::vector<int32_t>>& GetUses() const { return m_Uses; }
    bool IsUsed(const std::string& name) const { return m_Uses.count(name) != 0; }

    void SetUpdateCallback(const UpdateCallback& callback) { m_UpdateCallback = callback; }
    const UpdateCallback& GetUpdateCallback() const { return m_UpdateCallback; }

private:
    static uint32_t NextId();
    EffectVariableRef* FindEntry(const std::string& name);

    uint32_t m_uId;
    std::vector<Pass> m_Passes;
    EffectVariableMap m_Variables;
    std::unordered_map<std::string, std::vector<int32_t>> m_Uses;
    std::string m_sName;
    std::string m_sEffectName;
    UpdateCallback m_UpdateCallback;
};
