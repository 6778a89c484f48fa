// The virtual file system: content is asked for by name from the main storage,
// which asks its mounted storages (executable resources, disk folders) in order.
#pragma once

#include "IStorageFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Storage {

class IStorage {
public:
    // A new file positioned at 0, or null when this storage does not have the name.
    virtual IStorageFile* Open(const std::string& name) = 0;
    // Closes and deletes a file that this storage opened.
    virtual void Close(IStorageFile* file) = 0;
    // Matches names against a case-insensitive ECMAScript regular expression that must
    // match the whole name; matches are appended to names when it is given.
    virtual bool Find(const std::string& pattern, std::vector<std::string>* names) = 0;
    // Modification time in seconds since 1970, 0 when unknown.
    virtual int64_t GetFileTime(const std::string&) { return 0; }
    virtual ~IStorage() = default;
};

} // namespace Storage
