// Ties one named variable of a technique to a provider that writes its value
// each frame. The user resolves the name once (see Resolve) and then calls the
// provider for every binding that found its variable.
#pragma once

#include "Graphics/EffectVariable.h"

#include <functional>
#include <memory>
#include <string>

class Technique;

class EffectVariableBinding {
public:
    typedef std::function<void(std::shared_ptr<EffectVariable>&)> Provider;

    EffectVariableBinding(Technique* technique, const std::string& name, const Provider& provider);

    // Looks the name up once, found or not; then runs the provider when there is a variable.
    void Update();

    const std::string& GetName() const { return m_sName; }
    const std::shared_ptr<EffectVariable>& GetVariable() const { return m_pVariable; }
    bool IsResolved() const { return m_bResolved; }

private:
    std::string m_sName;
    std::shared_ptr<EffectVariable> m_pVariable;
    Technique* m_pTechnique;
    bool m_bResolved;
    Provider m_Provider;
};
