// An ordered list of storages: the first that opens a name wins. It owns neither
// its storages nor its files; it remembers which storage opened which file so that
// Close goes back to it.
#pragma once

#include "IStorage.h"

#include <map>

namespace Storage {

class CMetaStorage : public IStorage {
public:
    CMetaStorage() = default;
    CMetaStorage(const CMetaStorage&) = delete;
    CMetaStorage& operator=(const CMetaStorage&) = delete;

    // atFront: searched before all others; else after all others.
    void Mount(IStorage* storage, bool atFront);
    // Forgets the storage for new opens. Files of it that callers still hold (a music
    // stream decoding on its own thread) stay open until they are closed, so the
    // storage must live until then.
    void Unmount(IStorage* storage);

    IStorageFile* Open(const std::string& name) override;
    // A file that this storage did not open is left alone.
    void Close(IStorageFile* file) override;
    bool Find(const std::string& pattern, std::vector<std::string>* names) override;
    int64_t GetFileTime(const std::string& name) override;

private:
    std::vector<IStorage*> m_Storages;
    std::map<IStorageFile*, IStorage*> m_OpenFiles;
};

} // namespace Storage
