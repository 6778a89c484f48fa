// Tangent-cache files in the "Tangents" folder of the working folder: per
// mesh a vertex map with its triangle list (".mend", ".mends" for smoothed
// normals) and the tangent records (".tbn", ".tbns"), so that the split and
// the frames can be read back instead of computed. File names come from
// object names, reduced to letters, digits, "_" and "-".
#pragma once

#include "Scene/Mesh.h"

#include <string>

namespace Storage {
class IStorageFile;
}

// Whether meshes read the cache before computing tangents; off at start.
void SetUseTangentCache(bool use);
bool GetUseTangentCache();

// "<owner><mesh index><extension>" with the owner reduced to a safe name.
std::string TangentCacheFileName(const std::string& owner, uint32_t meshIndex, const char* extension);

// What a cache pair holds for one mesh.
struct TangentCacheData {
    std::vector<uint32_t> vertexMap;
    std::vector<uint32_t> indices;
    std::vector<TangentRecord> tangents;
};

// Reads a mending file: the vertex map (each entry below sourceVertexCount)
// and the triangle list (each index inside the map), which must end the file.
bool ReadTangentCacheMend(Storage::IStorageFile* file, uint32_t sourceVertexCount, TangentCacheData* data);

// Reads the pair through the main storage (mounting "Tangents" in front of
// it on first use). False, with nothing read, when a file is missing or does
// not fit a mesh of sourceVertexCount vertices.
bool LoadTangentCache(const std::string& owner, uint32_t meshIndex, bool smoothed, uint32_t sourceVertexCount,
                      TangentCacheData* data);
// Writes the pair; nothing when the map or the list is empty.
void SaveTangentCache(const std::string& owner, uint32_t meshIndex, bool smoothed, const TangentCacheData& data);
