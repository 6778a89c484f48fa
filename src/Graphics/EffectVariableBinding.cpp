#include "Graphics/EffectVariableBinding.h"

#include "Graphics/Technique.h"

EffectVariableBinding::EffectVariableBinding(Technique* technique, const std::string& name, const Provider& provider)
    : m_sName(name)
    , m_pTechnique(technique)
    , m_bResolved(false)
    , m_Provider(provider)
{
}

void EffectVariableBinding::Update()
{
    if (!m_bResolved) {
        if (m_pTechnique && m_pTechnique->HasVariable(m_sName))
            m_pVariable = m_pTechnique->GetVariable(m_sName);
        m_bResolved = true;
    }
    if (m_pVariable && m_Provider)
        m_Provider(m_pVariable);
}
