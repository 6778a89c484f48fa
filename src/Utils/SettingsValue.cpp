#include "SettingsValue.h"

#include "SettingsTree.h"

CSettingsValue::CSettingsValue() = default;

CSettingsValue::CSettingsValue(int value)
    : m_iValue(value)
    , m_iType(TypeInt)
{
}

CSettingsValue::CSettingsValue(float value)
    : m_fValue(value)
    , m_iType(TypeFloat)
{
}

CSettingsValue::CSettingsValue(const std::string& value)
    : m_sValue(value)
    , m_iType(TypeString)
{
}

CSettingsValue::CSettingsValue(std::unique_ptr<CSettingsTree> subtree)
    : m_pSubtree(std::move(subtree))
    , m_iType(TypeSubtree)
{
}

CSettingsValue::CSettingsValue(const CSettingsValue& other)
    : m_pSubtree(other.m_pSubtree ? std::make_unique<CSettingsTree>(*other.m_pSubtree) : nullptr)
    , m_fValue(other.m_fValue)
    , m_iValue(other.m_iValue)
    , m_sValue(other.m_sValue)
    , m_iType(other.m_iType)
{
}

CSettingsValue::CSettingsValue(CSettingsValue&& other) noexcept = default;

CSettingsValue& CSettingsValue::operator=(const CSettingsValue& other)
{
    if (this != &other)
        *this = CSettingsValue(other);
    return *this;
}

CSettingsValue& CSettingsValue::operator=(CSettingsValue&& other) noexcept
{
    // Take the other node out first: it may live inside the subtree that this
    // assignment replaces.
    CSettingsValue taken(std::move(other));
    m_pSubtree.swap(taken.m_pSubtree);
    m_fValue = taken.m_fValue;
    m_iValue = taken.m_iValue;
    m_sValue.swap(taken.m_sValue);
    m_iType = taken.m_iType;
    return *this;
}

CSettingsValue::~CSettingsValue() = default;
