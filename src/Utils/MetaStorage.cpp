#include "MetaStorage.h"

#include <algorithm>

namespace Storage {

void CMetaStorage::Mount(IStorage* storage, bool atFront)
{
    if (atFront)
        m_Storages.insert(m_Storages.begin(), storage);
    else
        m_Storages.push_back(storage);
}

void CMetaStorage::Unmount(IStorage* storage)
{
    m_Storages.erase(std::remove(m_Storages.begin(), m_Storages.end(), storage), m_Storages.end());
}

IStorageFile* CMetaStorage::Open(const std::string& name)
{
    for (IStorage* storage : m_Storages) {
        if (IStorageFile* file = storage->Open(name)) {
            m_OpenFiles[file] = storage;
            return file;
        }
    }
    return nullptr;
}

void CMetaStorage::Close(IStorageFile* file)
{
    auto it = m_OpenFiles.find(file);
    if (it == m_OpenFiles.end())
        return;
    IStorage* storage = it->second;
    m_OpenFiles.erase(it);
    storage->Close(file);
}

bool CMetaStorage::Find(const std::string& pattern, std::vector<std::string>* names)
{
    bool found = false;
    for (IStorage* storage : m_Storages)
        found = storage->Find(pattern, names) || found;
    return found;
}

int64_t CMetaStorage::GetFileTime(const std::string& name)
{
    for (IStorage* storage : m_Storages) {
        if (const int64_t time = storage->GetFileTime(name))
            return time;
    }
    return 0;
}

} // namespace Storage
