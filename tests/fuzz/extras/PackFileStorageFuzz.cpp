// Pack files are outside input: any bytes must be refused cleanly or give a
// directory whose every entry opens and reads within its own bytes.
#include "SSSFileStorage.h"

#include "MemoryStorage.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemoryStorage source;
    source.m_Files["fuzz.pak"] = std::string(reinterpret_cast<const char*>(data), size);
    Storage::CSSSFileStorage storage;
    if (!storage.OpenPack(&source, "fuzz.pak"))
        return 0;
    std::vector<std::string> names;
    storage.Find(".*", &names);
    for (const std::string& name : names) {
        Storage::IStorageFile* file = storage.Open(name);
        if (!file)
            continue;
        std::vector<uint8_t> bytes(file->GetSize() + 1);
        file->Read(bytes.data(), file->GetSize() + 1);
        file->Seek(file->GetSize() / 2);
        file->GetData(file->GetSize());
        storage.Close(file);
    }
    return 0;
}
