#include "RegistryHive.h"

#include <algorithm>
#include <utility>

namespace win32::registry {

std::string Fold(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

Hive::Hive() { m_keys[""] = Key{}; }

const Key* Hive::FindKey(const std::string& path) const
{
    const auto found = m_keys.find(Fold(path));
    return found != m_keys.end() ? &found->second : nullptr;
}

Key* Hive::FindKey(const std::string& path)
{
    const auto found = m_keys.find(Fold(path));
    return found != m_keys.end() ? &found->second : nullptr;
}

bool Hive::CreateKey(const std::string& path)
{
    bool created = false;
    std::string::size_type end = 0;
    while (end != std::string::npos) {
        end = path.find('\\', end + 1);
        const std::string level = path.substr(0, end);
        if (m_keys.emplace(Fold(level), Key{level, {}, {}}).second)
            created = true;
    }
    return created;
}

void Hive::DeleteKey(const std::string& path) { m_keys.erase(Fold(path)); }

std::vector<std::string> Hive::SubkeyNames(const std::string& path) const
{
    const std::string prefix = path.empty() ? "" : Fold(path) + "\\";
    std::vector<std::string> names;
    for (auto it = m_keys.lower_bound(prefix); it != m_keys.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0)
            break;
        const std::string rest = it->second.path.substr(prefix.size());
        if (!rest.empty() && rest.find('\\') == std::string::npos)
            names.push_back(rest);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return Fold(a) < Fold(b); });
    return names;
}

const Value* Hive::FindValue(const Key& key, const std::string& name)
{
    const auto found = key.positions.find(Fold(name));
    return found != key.positions.end() ? &key.values[found->second] : nullptr;
}

void Hive::SetValue(Key* key, Value value)
{
    const auto [found, added] = key->positions.emplace(Fold(value.name), key->values.size());
    if (added) {
        key->values.push_back(std::move(value));
        return;
    }
    Value& existing = key->values[found->second];
    existing.type = value.type;
    existing.data = std::move(value.data);
}

bool Hive::DeleteValue(Key* key, const std::string& name)
{
    const auto found = key->positions.find(Fold(name));
    if (found == key->positions.end())
        return false;
    const std::size_t position = found->second;
    key->positions.erase(found);
    key->values.erase(key->values.begin() + static_cast<std::ptrdiff_t>(position));
    for (auto& entry : key->positions) {
        if (entry.second > position)
            --entry.second;
    }
    return true;
}

} // namespace win32::registry
