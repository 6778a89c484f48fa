// An in-memory storage for the effect tests: names are matched as the
// system's storage does, case-insensitive and whole.
#pragma once

#include "Graphics/ContentStorage.h"

#include <map>

class CMemoryStorage : public IContentStorage {
public:
    std::map<std::string, std::string> m_Files;
    std::vector<std::string> m_Opened;

    void Find(const std::string& pattern, std::vector<std::string>& names) override;
    bool ReadAll(const std::string& name, std::string& contents) override;
};

// What the process log gained since the mark was taken.
class CLogMark {
public:
    CLogMark();
    std::string Text() const;

private:
    size_t m_uStart;
};
