#include "SettingsTree.h"

#include "ClassicLocaleScope.h"
#include "RegistryHelpers.h"
#include "StringUtils.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr DWORD NameBufferSize = 2048;
constexpr DWORD DataBufferSize = 2048;

// Splits at the first "/": head and rest (empty without a "/").
void SplitPath(const std::string& path, std::string& head, std::string& rest)
{
    const size_t slash = path.find('/');
    head = path.substr(0, slash);
    rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

// "%i": decimal, "0x" hexadecimal or leading-zero octal; out of range is clamped.
int ParseInt(const char* text)
{
    const long value = std::strtol(text, nullptr, 0);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

REGSAM ViewFlag(bool use64BitView) { return use64BitView ? KEY_WOW64_64KEY : 0; }
} // namespace

CSettingsTree::CSettingsTree()
    : m_bUse64BitView(DXUtil::IsWow64())
{
}

CSettingsValue& CSettingsTree::Get(const std::string& path)
{
    std::string head, rest;
    SplitPath(path, head, rest);
    auto it = m_Entries.find(head);
    if (it == m_Entries.end()) {
        if (rest.empty())
            return m_Entries.emplace(head, CSettingsValue()).first->second;
        it = m_Entries.emplace(head, CSettingsValue(std::make_unique<CSettingsTree>())).first;
        return it->second.m_pSubtree->Get(rest);
    }
    if (rest.empty())
        return it->second;
    if (it->second.m_iType != CSettingsValue::TypeSubtree || !it->second.m_pSubtree)
        throw Node::KeyNotFound(path);
    return it->second.m_pSubtree->Get(rest);
}

CSettingsValue& CSettingsTree::GetWithFallback(const std::string& pathA, const std::string& pathB)
{
    CSettingsValue& value = Get(pathA);
    if (value.m_iType != CSettingsValue::TypeUnset)
        return value;
    return Get(pathB);
}

bool CSettingsTree::Exists(const std::string& path, int type) const
{
    std::string head, rest;
    SplitPath(path, head, rest);
    auto it = m_Entries.find(head);
    if (it == m_Entries.end())
        return false;
    if (rest.empty())
        return it->second.m_iType == type;
    if (it->second.m_iType != CSettingsValue::TypeSubtree || !it->second.m_pSubtree)
        return false;
    return it->second.m_pSubtree->Exists(rest, type);
}

bool CSettingsTree::ReadRegistry(HKEY root, const std::string& subkey)
{
    HKEY key;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ | ViewFlag(m_bUse64BitView), &key) != ERROR_SUCCESS)
        return false;
    DWORD valueCount = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &valueCount, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return false;
    }

    std::vector<char> name(NameBufferSize + 1);
    for (DWORD index = 0; RegEnumKeyA(key, index, name.data(), NameBufferSize) == ERROR_SUCCESS; ++index) {
        const std::string subkeyName(name.data());
        if (!Exists(subkeyName, CSettingsValue::TypeSubtree))
            m_Entries[subkeyName] = CSettingsValue(std::make_unique<CSettingsTree>());
        if (!m_Entries[subkeyName].m_pSubtree->ReadRegistry(key, subkeyName)) {
            RegCloseKey(key);
            return false;
        }
    }

    std::vector<BYTE> data(DataBufferSize + 1);
    for (DWORD index = 0; index < valueCount; ++index) {
        DWORD nameLength = NameBufferSize;
        DWORD dataLength = DataBufferSize;
        DWORD type = 0;
        if (RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type, data.data(), &dataLength) !=
            ERROR_SUCCESS)
            continue;
        ReadValue(std::string(name.data(), nameLength),
                  std::string(reinterpret_cast<const char*>(data.data()), dataLength));
    }
    RegCloseKey(key);
    return true;
}

void CSettingsTree::ReadValue(const std::string& name, const std::string& data)
{
    // The data is text whatever its registry type; only typed texts count.
    const char* text = data.c_str();
    if (std::strncmp(text, "1: ", 3) != 0 && std::strncmp(text, "2: ", 3) != 0 && std::strncmp(text, "3: ", 3) != 0)
        return;
    // The value runs from after the blanks behind the colon to the first tab.
    const char* value = text + 3;
    while (*value && std::strchr(" \t\n\v\f\r", *value))
        ++value;
    const std::string valueText(value, std::strcspn(value, "\t"));
    const CClassicLocaleScope classicNumbers;

    switch (text[0]) {
    case '1':
        m_Entries[name] = CSettingsValue(std::strtof(valueText.c_str(), nullptr));
        break;
    case '2':
        m_Entries[name] = CSettingsValue(ParseInt(valueText.c_str()));
        break;
    default:
        m_Entries[name] = CSettingsValue(valueText);
        break;
    }
}

bool CSettingsTree::WriteSettingsTree(HKEY root, const std::string& subkey) const
{
    HKEY key;
    if (RegCreateKeyExA(root, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE | KEY_CREATE_SUB_KEY | ViewFlag(m_bUse64BitView), nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    for (const auto& [name, value] : m_Entries) {
        std::string text;
        switch (value.m_iType) {
        case CSettingsValue::TypeSubtree:
            if (value.m_pSubtree && !value.m_pSubtree->WriteSettingsTree(key, name)) {
                RegCloseKey(key);
                return false;
            }
            continue;
        case CSettingsValue::TypeFloat: {
            const CClassicLocaleScope classicNumbers;
            text = FormatString("%u: %f", 1u, static_cast<double>(value.m_fValue));
            break;
        }
        case CSettingsValue::TypeInt:
            text = FormatString("%u: %i", 2u, value.m_iValue);
            break;
        case CSettingsValue::TypeString:
            // An empty text is stored too: it is how a setting is cleared.
            text = "3: " + std::string(value.m_sValue.c_str());
            break;
        default:
            continue;
        }
        if (RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size())) != ERROR_SUCCESS) {
            RegCloseKey(key);
            return false;
        }
    }
    RegFlushKey(key);
    RegCloseKey(key);
    return true;
}
