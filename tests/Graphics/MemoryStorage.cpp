#include "MemoryStorage.h"

#include "Utils/Log.h"

#include <algorithm>
#include <cctype>
#include <regex>

void CMemoryStorage::Find(const std::string& pattern, std::vector<std::string>& names)
{
    std::regex expression(pattern, std::regex::ECMAScript | std::regex::icase);
    for (const auto& entry : m_Files)
        if (std::regex_match(entry.first, expression))
            names.push_back(entry.first);
}

bool CMemoryStorage::ReadAll(const std::string& name, std::string& contents)
{
    for (const auto& entry : m_Files) {
        if (entry.first.size() == name.size()
            && std::equal(name.begin(), name.end(), entry.first.begin(),
                [](char a, char b) { return std::toupper((unsigned char)a) == std::toupper((unsigned char)b); })) {
            contents = entry.second;
            m_Opened.push_back(entry.first);
            return true;
        }
    }
    return false;
}

CLogMark::CLogMark()
    : m_uStart(MainLog.GetText().size())
{
}

// Without the time stamps that begin each line.
std::string CLogMark::Text() const
{
    static const std::regex stamp("(^|\n)\\d\\d:\\d\\d:\\d\\d:\\d{4} - ");
    return std::regex_replace(MainLog.GetText().substr(m_uStart), stamp, "$1");
}
