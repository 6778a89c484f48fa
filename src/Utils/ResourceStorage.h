// The resources of a module (null: the executable itself) as a storage. Open finds
// RCDATA resources by name, without regard to case; Find lists the names of every
// resource type, numeric ids as decimal text.
#pragma once

#include "IStorage.h"

#include <windows.h>

namespace Storage {

class CResourceStorage : public IStorage {
public:
    explicit CResourceStorage(HMODULE module = nullptr)
        : m_hModule(module)
    {
    }

    IStorageFile* Open(const std::string& name) override;
    void Close(IStorageFile* file) override;
    bool Find(const std::string& pattern, std::vector<std::string>* names) override;

private:
    const std::vector<std::string>& Names();

    HMODULE m_hModule;
    std::vector<std::string> m_Names;
    bool m_bNamesListed = false;
};

} // namespace Storage
