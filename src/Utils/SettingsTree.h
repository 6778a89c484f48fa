// The user settings as a tree: names (case-sensitive, byte order) to typed values,
// subtrees standing for registry subkeys. Stored in the registry as REG_SZ texts of
// the form "<type>: <value>" (1 float, 2 integer, 3 text).
#pragma once

#include "SettingsValue.h"

#include <windows.h>

#include <map>
#include <stdexcept>
#include <string>

namespace Node {
// A path that goes on below a plain value.
struct KeyNotFound : std::runtime_error {
    explicit KeyNotFound(const std::string& path)
        : std::runtime_error("settings key not found: " + path)
    {
    }
};
} // namespace Node

class CSettingsTree {
public:
    CSettingsTree();

    // The node at a "/"-separated path; missing names are created on the way (inner
    // ones as subtrees, the last one unset), so this never fails for a new path.
    CSettingsValue& Get(const std::string& path);
    // The node at pathA unless it is unset, else the node at pathB.
    CSettingsValue& GetWithFallback(const std::string& pathA, const std::string& pathB);
    // True when the path exists with exactly that type; creates nothing.
    bool Exists(const std::string& path, int type) const;

    // Reads a registry key into the tree: subkeys as subtrees, typed values over what
    // the tree holds. False when the key cannot be opened.
    bool ReadRegistry(HKEY root, const std::string& subkey);
    // Writes the tree under the key; stops at the first failing call.
    bool WriteSettingsTree(HKEY root, const std::string& subkey) const;

    std::map<std::string, CSettingsValue> m_Entries;
    bool m_bUse64BitView;

private:
    void ReadValue(const std::string& name, const std::string& data);
};
