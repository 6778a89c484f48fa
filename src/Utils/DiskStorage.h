// A disk folder as a storage (the "Tangents" folder, a scene pack's ".textures" folder).
#pragma once

#include "IStorage.h"

namespace Storage {

class CDiskStorage : public IStorage {
public:
    CDiskStorage() = default;
    explicit CDiskStorage(const std::string& root) { SetRoot(root); }

    // Stores the folder with a final backslash.
    void SetRoot(const std::string& root);
    const std::string& GetRoot() const { return m_sRoot; }

    IStorageFile* Open(const std::string& name) override;
    void Close(IStorageFile* file) override;
    // Lists the bare entry names of the folder; true when the folder can be listed,
    // whether anything matched or not.
    bool Find(const std::string& pattern, std::vector<std::string>* names) override;
    // The modification time of the name as given, not joined with the root.
    int64_t GetFileTime(const std::string& name) override;

private:
    std::string m_sRoot;
};

} // namespace Storage
