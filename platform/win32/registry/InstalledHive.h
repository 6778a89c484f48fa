// The hive an installation ships beside its programs ("machine.reg" in the installation
// folder), not part of the interface: what the installer recorded (AppPath) reaches every
// user without being written into their own files. It is read only; the user's own hive
// stands in front of it, value by value.
#pragma once

#include "RegistryHive.h"

#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

namespace win32::registry {

class InstalledHive {
public:
    InstalledHive(const char* fileName, const char* rootName);

    // The installation's hive; null when the installation has none or it cannot be read
    // (logged). Read again when the file changes.
    std::shared_ptr<const Hive> Get();

private:
    std::string m_fileName;
    std::string m_rootName;
    std::mutex m_mutex;
    std::string m_path;
    ino_t m_inode = 0;
    off_t m_size = 0;
    timespec m_modified{};
    std::shared_ptr<const Hive> m_hive;
};

// The own hive with the installed keys, and the installed values it does not hold itself.
std::shared_ptr<const Hive> OverlayInstalled(const std::shared_ptr<const Hive>& own, const Hive& installed);

} // namespace win32::registry
