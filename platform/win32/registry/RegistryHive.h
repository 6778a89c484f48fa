// One hive of the registry in memory: its keys by path, each with its values in
// the order they were first set (not part of the interface).
#pragma once

#include "windef.h"

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace win32::registry {

struct Value {
    std::string name; // "" is the key's default value
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct Key {
    std::string path; // as first created, "\"-separated below the hive; "" is the hive's root
    std::vector<Value> values;
    // Where each value stands in values, by folded name: a key of thousands of values
    // is read and changed without a scan per name. Kept by Hive's value functions.
    std::unordered_map<std::string, std::size_t> positions;
};

// Names are compared without regard to ASCII case.
std::string Fold(const std::string& name);

// Keys nest at most this deep below the hive's root: creating a key costs up to
// one copy of its path per level it adds.
constexpr std::size_t kMaxKeyDepth = 512;
std::size_t DepthOf(const std::string& path);

class Hive {
public:
    Hive();

    const Key* FindKey(const std::string& path) const;
    Key* FindKey(const std::string& path);
    // Creates the key and every missing key above it; true when the key is new.
    bool CreateKey(const std::string& path);
    void DeleteKey(const std::string& path);
    // The names of the key's direct subkeys, sorted without regard to case.
    std::vector<std::string> SubkeyNames(const std::string& path) const;
    const std::map<std::string, Key>& Keys() const { return m_keys; }

    static const Value* FindValue(const Key& key, const std::string& name);
    static void SetValue(Key* key, Value value);
    static bool DeleteValue(Key* key, const std::string& name);

private:
    std::map<std::string, Key> m_keys; // by folded path
};

} // namespace win32::registry
