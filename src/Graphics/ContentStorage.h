// What the effect system reads from the system's storage: listing names by a
// regular expression and reading a whole file. The effect manager and the Lua
// "require" go through it, so content never reaches the file system directly.
#pragma once

#include <string>
#include <vector>

class IContentStorage {
public:
    virtual ~IContentStorage() = default;
    // Appends every name that the case-insensitive ECMAScript expression matches in whole.
    virtual void Find(const std::string& pattern, std::vector<std::string>& names) = 0;
    // The whole contents of a file; false when it cannot be opened.
    virtual bool ReadAll(const std::string& name, std::string& contents) = 0;
};
