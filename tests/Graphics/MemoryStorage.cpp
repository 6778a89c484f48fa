#include "MemoryStorage.h"

#include "Utils/Log.h"
#include "Utils/ResourceFile.h"

#include <algorithm>
#include <cctype>
#include <regex>

bool CMemoryStorage::Find(const std::string& pattern, std::vector<std::string>* names)
{
    std::regex expression(pattern, std::regex::ECMAScript | std::regex::icase);
    bool found = false;
    for (const auto& entry : m_Files) {
        if (std::regex_match(entry.first, expression)) {
            found = true;
            if (names)
                names->push_back(entry.first);
        }
    }
    return found;
}

Storage::IStorageFile* CMemoryStorage::Open(const std::string& name)
{
    for (const auto& entry : m_Files) {
        if (entry.first.size() == name.size() &&
            std::equal(name.begin(), name.end(), entry.first.begin(), [](char a, char b) {
                return std::toupper((unsigned char)a) == std::toupper((unsigned char)b);
            })) {
            m_Opened.push_back(entry.first);
            return new Storage::CResourceFile(reinterpret_cast<const unsigned char*>(entry.second.data()),
                                              uint32_t(entry.second.size()), nullptr);
        }
    }
    return nullptr;
}

void CMemoryStorage::Close(Storage::IStorageFile* file) { delete file; }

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
