// The name pattern of the storages' Find: an ECMAScript regular expression,
// case-insensitive, that must match a whole name.
#pragma once

#include <regex>
#include <string>

namespace Storage {

class CNamePattern {
public:
    // A pattern that does not compile is logged and matches nothing.
    explicit CNamePattern(const std::string& pattern);

    bool IsValid() const { return m_bValid; }
    bool Matches(const std::string& name) const;

private:
    std::regex m_Regex;
    bool m_bValid = false;
};

} // namespace Storage
