#include "Utils/TuningControl/RenameRule.h"

bool TuningControl::CRenameRule::Rename(const std::string& name, std::string& newName) const
{
    std::smatch match;
    if (!std::regex_match(name, match, m_Expression))
        return false;
    newName.clear();
    for (size_t i = 0; i < m_sReplacement.size(); ++i) {
        const char c = m_sReplacement[i];
        if (c == '&') {
            newName += match.str(0);
        } else if (c != '\\') {
            newName += c;
        } else if (++i == m_sReplacement.size()) {
            break;
        } else if (m_sReplacement[i] >= '0' && m_sReplacement[i] <= '9') {
            const size_t group = static_cast<size_t>(m_sReplacement[i] - '0');
            if (group < match.size() && match[group].matched)
                newName += match.str(group);
        } else {
            newName += m_sReplacement[i];
        }
    }
    return true;
}
