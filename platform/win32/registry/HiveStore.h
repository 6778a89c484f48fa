// The file of one hive, shared by the processes that use it (not part of the interface).
#pragma once

#include "RegistryHive.h"
#include "winerror.h"
#include "winreg.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

namespace win32::registry {

class HiveStore {
public:
    HiveStore(const char* fileName, const char* rootName);

    // The hive as its file holds it now; empty when there is no file.
    std::shared_ptr<const Hive> Read();
    // Locks the file, reads it again, applies the change and, when the change
    // returns ERROR_SUCCESS, writes a temporary file, syncs it and renames it over the file.
    LSTATUS Change(const std::function<LSTATUS(Hive&)>& change);
    const std::string& RootName() const { return m_rootName; }

    // The store of HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER; null for other keys.
    static HiveStore* ForRoot(HKEY root);

private:
    struct Identity {
        std::string path;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modified = 0;
        bool operator==(const Identity&) const = default;
    };

    std::string FilePath() const;
    // Reads the file while holding its lock; a file that cannot be parsed is moved aside.
    Hive ReadLocked(const std::string& path);

    std::string m_fileName;
    std::string m_rootName;
    std::mutex m_mutex;
    Identity m_cachedIdentity;
    std::shared_ptr<const Hive> m_cached;
};

} // namespace win32::registry
