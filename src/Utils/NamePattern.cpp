#include "NamePattern.h"

#include "Log.h"

namespace Storage {

CNamePattern::CNamePattern(const std::string& pattern)
{
    try {
        m_Regex.assign(pattern, std::regex::ECMAScript | std::regex::icase);
        m_bValid = true;
    } catch (const std::regex_error& error) {
        LogPrintf(&MainLog, "Error: bad file name pattern \"%s\": %s\n", pattern.c_str(), error.what());
    }
}

bool CNamePattern::Matches(const std::string& name) const { return m_bValid && std::regex_match(name, m_Regex); }

} // namespace Storage
