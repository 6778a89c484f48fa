#include "Scene/TangentCache.h"

#include "Utils/DiskStorage.h"
#include "Utils/IStorageFile.h"
#include "Utils/Log.h"
#include "Utils/MainStorage.h"
#include "Utils/StringUtils.h"

#include <cstdio>
#include <filesystem>

namespace {

bool UseTangentCache = false;

// Reads count 32-bit values; false when the file has fewer.
bool ReadWords(Storage::IStorageFile* file, std::vector<uint32_t>* words, uint32_t count)
{
    if (uint64_t(count) * 4 > file->GetSize() - file->Tell())
        return false;
    words->resize(count);
    return count == 0 || file->Read(words->data(), count * 4);
}

} // namespace

bool ReadTangentCacheMend(Storage::IStorageFile* file, uint32_t sourceVertexCount, TangentCacheData* data)
{
    std::vector<uint32_t> count;
    if (!ReadWords(file, &count, 1) || !ReadWords(file, &data->vertexMap, count[0]))
        return false;
    for (uint32_t source : data->vertexMap)
        if (source >= sourceVertexCount)
            return false;
    if (!ReadWords(file, &count, 1) || count[0] % 3 != 0 || !ReadWords(file, &data->indices, count[0]))
        return false;
    for (uint32_t index : data->indices)
        if (index >= data->vertexMap.size())
            return false;
    return file->Tell() == file->GetSize();
}

void SetUseTangentCache(bool use) { UseTangentCache = use; }
bool GetUseTangentCache() { return UseTangentCache; }

std::string TangentCacheFileName(const std::string& owner, uint32_t meshIndex, const char* extension)
{
    return MakeSafeFileName(owner) + std::to_string(meshIndex) + extension;
}

bool LoadTangentCache(const std::string& owner, uint32_t meshIndex, bool smoothed, uint32_t sourceVertexCount,
                      TangentCacheData* data)
{
    static Storage::CDiskStorage folder("Tangents");
    static bool mounted = false;
    Storage::CMainStorage* storage = Storage::CMainStorage::GetInstance();
    if (!mounted) {
        storage->Mount(&folder, true);
        mounted = true;
    }

    TangentCacheData read;
    const std::string mendName = TangentCacheFileName(owner, meshIndex, smoothed ? ".mends" : ".mend");
    Storage::IStorageFile* file = storage->Open(mendName);
    if (!file)
        return false;
    const bool mendGood = ReadTangentCacheMend(file, sourceVertexCount, &read);
    storage->Close(file);
    if (!mendGood) {
        LogPrintf(&MainLog, "ERROR: tangent cache %s does not fit its mesh\n", mendName.c_str());
        return false;
    }

    const std::string tbnName = TangentCacheFileName(owner, meshIndex, smoothed ? ".tbns" : ".tbn");
    file = storage->Open(tbnName);
    if (!file)
        return false;
    const uint64_t bytes = uint64_t(read.vertexMap.size()) * sizeof(TangentRecord);
    read.tangents.resize(read.vertexMap.size());
    const bool tbnGood = file->GetSize() == bytes && (bytes == 0 || file->Read(read.tangents.data(), uint32_t(bytes)));
    storage->Close(file);
    if (!tbnGood) {
        LogPrintf(&MainLog, "ERROR: tangent cache %s does not fit its mesh\n", tbnName.c_str());
        return false;
    }
    *data = std::move(read);
    return true;
}

void SaveTangentCache(const std::string& owner, uint32_t meshIndex, bool smoothed, const TangentCacheData& data)
{
    if (data.vertexMap.empty() || data.indices.empty())
        return;
    std::error_code error;
    std::filesystem::create_directories("Tangents", error);
    const std::filesystem::path folder("Tangents");

    const auto mendPath = folder / TangentCacheFileName(owner, meshIndex, smoothed ? ".mends" : ".mend");
    if (FILE* file = std::fopen(mendPath.c_str(), "wb")) {
        const uint32_t vertices = uint32_t(data.vertexMap.size());
        const uint32_t indices = uint32_t(data.indices.size());
        std::fwrite(&vertices, 4, 1, file);
        std::fwrite(data.vertexMap.data(), 4, vertices, file);
        std::fwrite(&indices, 4, 1, file);
        std::fwrite(data.indices.data(), 4, indices, file);
        std::fclose(file);
    }
    const auto tbnPath = folder / TangentCacheFileName(owner, meshIndex, smoothed ? ".tbns" : ".tbn");
    if (FILE* file = std::fopen(tbnPath.c_str(), "wb")) {
        std::fwrite(data.tangents.data(), sizeof(TangentRecord), data.tangents.size(), file);
        std::fclose(file);
    }
}
