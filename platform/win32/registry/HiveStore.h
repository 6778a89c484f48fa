// The file of one hive, shared by the processes that use it (not part of the interface).
#pragma once

#include "InstalledHive.h"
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

    // The hive as its file holds it now, in front of the installation's hive; empty when
    // there is neither, null (logged) when the file exists but cannot be read.
    std::shared_ptr<const Hive> Read();
    // Locks the file, reads it again, applies the change and, when the change
    // returns ERROR_SUCCESS, writes a temporary file, syncs it and renames it over the file.
    // A file that exists but cannot be read is never replaced: ERROR_ACCESS_DENIED.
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

    enum class FileState { Read, Missing, Unreadable };

    std::string FilePath() const;
    // The hive as its own file holds it (see Read).
    std::shared_ptr<const Hive> ReadOwn();
    // Reads the file while holding its lock; a file that cannot be parsed is moved
    // aside and gives an empty hive.
    FileState ReadLocked(const std::string& path, Hive* hive);
    // Whether the open file is the one cached: the same file and write, for a framed
    // file its change id, else its whole text until its stamp is old enough that no
    // later write can share it (a stamp alone can miss a change made within its
    // resolution).
    bool IsCached(int fd, const Identity& identity);
    void ReportUnreadable(const std::string& path, const std::string& reason);
    // Opens the file without blocking when it is a regular file of a hive's size;
    // -1 with the state (a refused file is reported) otherwise.
    int OpenFile(const std::string& path, FileState* state);

    std::string m_fileName;
    std::string m_rootName;
    std::mutex m_mutex;
    Identity m_cachedIdentity;
    std::string m_cachedChange;
    std::string m_cachedText;
    bool m_cachedStampSettled = false;
    std::shared_ptr<const Hive> m_cached;
    InstalledHive m_installed;
    // The last overlay made, and the two hives it was made of.
    std::shared_ptr<const Hive> m_overlaidOwn;
    std::shared_ptr<const Hive> m_overlaidInstalled;
    std::shared_ptr<const Hive> m_overlay;
};

} // namespace win32::registry
