#include "RegistryHive.h"

#include <algorithm>
#include <iterator>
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

std::size_t DepthOf(const std::string& path)
{
    return path.empty() ? 0 : static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\')) + 1;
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
    // From the key up to the first level that exists: a hive listing its keys in
    // order creates one level per key, whatever their depth.
    const std::string folded = Fold(path);
    std::string::size_type end = path.size();
    bool created = false;
    for (;;) {
        if (!m_keys.emplace(folded.substr(0, end), Key{path.substr(0, end), {}, {}}).second)
            return created;
        created = true;
        if (end == 0)
            return created;
        end = path.rfind('\\', end - 1);
        if (end == std::string::npos)
            end = 0;
    }
}

void Hive::DeleteKey(const std::string& path) { m_keys.erase(Fold(path)); }

std::vector<std::string> Hive::SubkeyNames(const std::string& path) const
{
    const std::string prefix = path.empty() ? "" : Fold(path) + "\\";
    std::vector<std::string> names;
    auto it = m_keys.lower_bound(prefix);
    while (it != m_keys.end() && it->first.compare(0, prefix.size(), prefix) == 0) {
        const std::string::size_type slash = it->first.find('\\', prefix.size());
        if (it->first.size() > prefix.size() && slash == std::string::npos) {
            names.push_back(it->second.path.substr(prefix.size()));
            ++it;
            continue;
        }
        // Below a subkey: skip its whole subtree, which sorts before the first name
        // after "<subkey>\" ("]" follows "\").
        it = slash == std::string::npos ? std::next(it) : m_keys.lower_bound(it->first.substr(0, slash) + ']');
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
