// A rule that gives one-value registrations a new parameter name: a regular
// expression (ECMAScript) that must match the whole old name, and a replacement in
// which "&" stands for the match, "\0".."\9" for its groups and "\x" for x.
#pragma once

#include "Utils/TuningControl/TuningControl.h"

#include <regex>
#include <string>

class TuningControl::CRenameRule {
public:
    CRenameRule(std::regex expression, std::string replacement)
        : m_Expression(std::move(expression))
        , m_sReplacement(std::move(replacement))
    {
    }

    // The new name when the rule matches the whole name.
    bool Rename(const std::string& name, std::string& newName) const;

private:
    std::regex m_Expression;
    std::string m_sReplacement;
};
