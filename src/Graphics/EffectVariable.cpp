#include "Graphics/EffectVariable.h"

#include "Utils/Log.h"

#include <algorithm>

EffectVariable::EffectVariable(const std::string& name, const std::string& effectName)
    : m_dwValue(0)
    , m_vValue{0, 0, 0, 0}
    , m_mValue{}
    , m_pTexture(nullptr)
    , m_Type(TVUndefined)
    , m_sName(name)
    , m_sEffectName(effectName)
    , m_pMatrixArray(nullptr)
    , m_uMatrixCount(0)
    , m_pVectorArray(nullptr)
    , m_uVectorCount(0)
    , m_uCapacity(0)
{
    for (int i = 0; i < 4; ++i)
        m_mValue.m[i][i] = 1.0f;
}

bool EffectVariable::Accepts(EffectVariableType type)
{
    if (m_Type == TVUndefined)
        m_Type = type;
    return m_Type == type;
}

void EffectVariable::SetDWORD(uint32_t value)
{
    if (Accepts(TVDWORD))
        m_dwValue = value;
}

void EffectVariable::SetVector(const EffectVector4& value)
{
    if (Accepts(TVVector))
        m_vValue = value;
}

void EffectVariable::SetMatrix(const D3DMATRIX& value)
{
    if (Accepts(TVMatrix))
        m_mValue = value;
}

void EffectVariable::SetTexture(IDirect3DBaseTexture9* texture)
{
    if (Accepts(TVTexture))
        m_pTexture = texture;
}

void EffectVariable::SetVectorArray(const EffectVector4* vectors, uint32_t count)
{
    if (count > m_uCapacity)
        LogPrintf(&MainLog, "Error: constant float4 vector array too big (%u > %u) [%s: %s]\n", count, m_uCapacity,
                  m_sEffectName.c_str(), m_sName.c_str());
    m_pVectorArray = vectors;
    m_Type = TVVectorArray;
    m_uVectorCount = std::min(count, m_uCapacity);
}

void EffectVariable::SetMatrixArray(const D3DMATRIX* matrices, uint32_t count)
{
    if (count > m_uCapacity)
        LogPrintf(&MainLog, "Error: constant float4x4 matrix array too big (%u > %u) [%s: %s]\n", count, m_uCapacity,
                  m_sEffectName.c_str(), m_sName.c_str());
    m_pMatrixArray = matrices;
    m_Type = TVMatrixArray;
    m_uMatrixCount = std::min(count, m_uCapacity);
}
