// An in-memory storage for the effect tests: names are matched as the
// system's storage does, case-insensitive and whole.
#pragma once

#include "Utils/IStorage.h"

#include <map>
#include <string>
#include <vector>

class CMemoryStorage : public Storage::IStorage {
public:
    std::map<std::string, std::string> m_Files;
    std::vector<std::string> m_Opened;

    Storage::IStorageFile* Open(const std::string& name) override;
    void Close(Storage::IStorageFile* file) override;
    bool Find(const std::string& pattern, std::vector<std::string>* names) override;
    // Files named here count as disk files with this modification time.
    std::map<std::string, int64_t> m_Times;
    int64_t GetFileTime(const std::string& name) override
    {
        auto it = m_Times.find(name);
        return it == m_Times.end() ? 0 : it->second;
    }
};

// What the process log gained since the mark was taken.
class CLogMark {
public:
    CLogMark();
    std::string Text() const;

private:
    size_t m_uStart;
};
