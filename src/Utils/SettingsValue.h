// One node of the settings tree: a float, an integer, a text, a subtree or nothing yet.
// A node owns its subtree alone: a copy gets a copy of the subtree, a move takes it.
#pragma once

#include <memory>
#include <string>

class CSettingsTree;

class CSettingsValue {
public:
    enum {
        TypeSubtree = 0,
        TypeFloat = 1,
        TypeInt = 2,
        TypeString = 3,
        TypeUnset = 4,
    };

    CSettingsValue();
    CSettingsValue(int value);
    CSettingsValue(float value);
    CSettingsValue(const std::string& value);
    explicit CSettingsValue(std::unique_ptr<CSettingsTree> subtree);
    CSettingsValue(const CSettingsValue& other);
    CSettingsValue(CSettingsValue&& other) noexcept;
    CSettingsValue& operator=(const CSettingsValue& other);
    CSettingsValue& operator=(CSettingsValue&& other) noexcept;
    ~CSettingsValue();

    // The integer when the node holds one, else 0.
    int GetInt() const { return m_iType == TypeInt ? m_iValue : 0; }

    std::unique_ptr<CSettingsTree> m_pSubtree;
    float m_fValue = 0;
    int m_iValue = 0;
    std::string m_sValue;
    int m_iType = TypeUnset;
};
