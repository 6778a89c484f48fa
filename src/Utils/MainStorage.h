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

private:
    CResourceStorage m_Resources;
};

} // namespace Storage
