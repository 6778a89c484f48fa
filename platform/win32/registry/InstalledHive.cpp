/*
 * Loads the read-only hive from the installation folder and merges it under the user's own. Get
 * parses the file again only when its path, inode, size or modification time changes, and its
 * mutex guards that remembered state. OverlayInstalled builds a new hive, leaving both sources as
 * they were.
 */
#include "InstalledHive.h"

#include "OutsideFile.h"
#include "PlatformLog.h"
#include "RegistryText.h"
#include "sysinfoapi.h"

#include <sys/stat.h>

namespace win32::registry {

InstalledHive::InstalledHive(const char* fileName, const char* rootName)
    : m_fileName(fileName)
    , m_rootName(rootName)
{
}

std::shared_ptr<const Hive> InstalledHive::Get()
{
    char folder[4096] = {};
    const UINT length = GetSystemDirectoryA(folder, sizeof(folder));
    // A length of the buffer size or more means the path did not fit.
    if (length == 0 || length >= sizeof(folder))
        return nullptr;
    const std::string path = std::string(folder) + "/" + m_fileName;
    struct stat info { };
    if (stat(path.c_str(), &info) != 0)
        return nullptr;
    std::lock_guard<std::mutex> guard(m_mutex);
    // The same file as last time gives the same answer, a damaged or refused one without a new report.
    if (path == m_path && info.st_ino == m_inode && info.st_size == m_size &&
        info.st_mtim.tv_sec == m_modified.tv_sec && info.st_mtim.tv_nsec == m_modified.tv_nsec)
        return m_hive;
    // Remembered before the read, so a failed result is kept as well.
    m_path = path;
    m_inode = info.st_ino;
    m_size = info.st_size;
    m_modified = info.st_mtim;
    std::string text, error;
    const QmOutsideFile::Status status = QmOutsideFile::Read(path, QmOutsideFile::Kind::SettingsHive, &text, &error);
    auto hive = std::make_shared<Hive>();
    if (status != QmOutsideFile::Status::Read || !ParseHive(text, m_rootName, hive.get(), &error)) {
        // One gone since the look above is as if it had never been there.
        if (status != QmOutsideFile::Status::Missing)
            QmPlatformLog("ERROR: The installation's registry file \"%s\" cannot be read (%s); it is passed over.\n",
                          path.c_str(), error.c_str());
        hive = nullptr;
    }
    m_hive = hive;
    return m_hive;
}

std::shared_ptr<const Hive> OverlayInstalled(const std::shared_ptr<const Hive>& own, const Hive& installed)
{
    // A copy, because the own hive is shared with other readers.
    auto merged = std::make_shared<Hive>(*own);
    for (const auto& [folded, key] : installed.Keys()) {
        // Creates the key even when it has no values, and ensures that FindKey finds it.
        merged->CreateKey(key.path);
        Key* target = merged->FindKey(key.path);
        for (const Value& value : key.values)
            if (Hive::FindValue(*target, value.name) == nullptr)
                Hive::SetValue(target, value);
    }
    return merged;
}

} // namespace win32::registry
