#include "Graphics/StorageText.h"

bool ReadStorageText(Storage::IStorage& storage, const std::string& name, std::string& contents)
{
    Storage::IStorageFile* file = storage.Open(name);
    if (!file)
        return false;
    uint32_t size = file->GetSize();
    const void* data = size ? file->GetData(size) : nullptr;
    contents.assign(data ? static_cast<const char*>(data) : "", data ? size : 0);
    file->ReleaseData();
    storage.Close(file);
    return true;
}
