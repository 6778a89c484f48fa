// The process's main storage: the executable's resources, with disk folders mounted
// in front of or after them. Content code opens and closes every file through it.
#pragma once

#include "MetaStorage.h"
#include "ResourceStorage.h"

namespace Storage {

class CMainStorage : public CMetaStorage {
public:
    static CMainStorage* GetInstance();

    CMainStorage() { Mount(&m_Resources, false); }
    // The executable's own resources alone, for content that must come from
    // the program itself whatever folders are mounted (effects and their Lua).
    IStorage* GetResources() { return &m_Resources; }

private:
    CResourceStorage m_Resources;
};

} // namespace Storage
