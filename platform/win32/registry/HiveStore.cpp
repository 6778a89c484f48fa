/*
 * Keeps each registry hive in a text file that several processes read and replace. Readers get a
 * parsed, unchanging snapshot, taken from a cache while the open file still matches it, with the
 * installation's hive filling the gaps. Writers take the mutex, then the lock file, read the file
 * afresh, apply a callback and rename a finished temporary file into place, so a reader sees the
 * old file or the new one, not a half-written one. The mutex is not recursive: a callback given to
 * Change must not call Read or Change on the same store.
 */
#include "HiveStore.h"

#include "OutsideFile.h"
#include "PlatformLog.h"
#include "RegistryText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32::registry {
namespace {

// The first usable setting wins and is looked up again on each call. An empty override counts as
// unset, and a relative XDG_CONFIG_HOME is passed over.
std::string RegistryFolder()
{
    if (const char* folder = std::getenv("QUELLMOOR_REGISTRY_DIR"); folder != nullptr && *folder != '\0')
        return folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        return std::string(config) + "/quellmoor";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/quellmoor";
}

constexpr QmOutsideFile::Kind kHiveKind = QmOutsideFile::Kind::SettingsHive;

// Reads the rest of an open hive file; a file that grows past a hive's limit while
// it is read fails with EFBIG.
bool ReadAll(int fd, std::string* text)
{
    text->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof(buffer));
        if (count == 0)
            return true;
        if (count < 0 && errno != EINTR)
            return false;
        if (count > 0)
            text->append(buffer, static_cast<std::size_t>(count));
        // Checked after each chunk, so the text passes the limit by at most one buffer before the
        // read is given up.
        if (text->size() > QmOutsideFile::LimitOf(kHiveKind)) {
            errno = EFBIG;
            return false;
        }
    }
}

// A file modified this long before it was read cannot change again under the same stamp.
constexpr long long kStampSettledNs = 2000000000;

// The wall clock, not a monotonic one, because the result is compared with file modification
// times, in the same nanosecond unit.
long long NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A short write goes on from the first unwritten byte, and an interrupted one is tried again.
bool WriteAll(int fd, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno != EINTR)
            return false;
        if (count > 0)
            written += static_cast<std::size_t>(count);
    }
    return true;
}

// For "/a/b/c" this makes "/a" and "/a/b", ignoring failures since they usually exist, then
// "/a/b/c". Only the last result counts, and EEXIST may also mean a plain file, hence the stat.
bool MakeFolders(const std::string& folder)
{
    for (std::string::size_type slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0700);
    struct stat info { };
    return (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) && stat(folder.c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

// A free name beside the file: "<file>.corrupt-<local time>", with a number when taken.
std::string AsideName(const std::string& path)
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &tm);
    std::string name = path + ".corrupt-" + stamp;
    struct stat info { };
    // lstat, so that even a dangling link counts as taken. The second file of the same second ends
    // in "-2".
    for (int n = 2; lstat(name.c_str(), &info) == 0; ++n)
        name = path + ".corrupt-" + stamp + "-" + std::to_string(n);
    return name;
}

// A fresh id for each write, so a reader tells two writes apart whatever their stamps.
std::string NewChangeId()
{
    // Stores have a mutex each, so two of them can write at once; the shared generator needs its
    // own.
    static std::mutex mutex;
    static std::mt19937_64 random(std::random_device{}());
    std::lock_guard<std::mutex> guard(mutex);
    // 64 bits make 16 hex digits, plus the NUL.
    char id[17];
    std::snprintf(id, sizeof(id), "%016llx", static_cast<unsigned long long>(random()));
    return id;
}

// Holds the lock file of a hive for as long as it lives.
class HiveLock {
public:
    // The lock is on a file beside the hive because each write renames a new file over the hive; a
    // lock on the hive itself would stay with the replaced file. O_CLOEXEC keeps a started program
    // from inheriting the lock.
    explicit HiveLock(const std::string& path)
        : m_fd(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        while (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~HiveLock()
    {
        // Closing the descriptor releases the lock. The lock file stays for the next user.
        if (m_fd >= 0)
            close(m_fd);
    }
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd;
};

} // namespace

HiveStore::HiveStore(const char* fileName, const char* rootName)
    : m_fileName(fileName)
    , m_rootName(rootName)
    , m_installed(fileName, rootName)
{
}

// The stores are made on first use and last until the process ends, so callers may keep the
// pointer.
HiveStore* HiveStore::ForRoot(HKEY root)
{
    static HiveStore machine("machine.reg", "HKEY_LOCAL_MACHINE");
    static HiveStore user("user.reg", "HKEY_CURRENT_USER");
    if (root == HKEY_LOCAL_MACHINE)
        return &machine;
    if (root == HKEY_CURRENT_USER)
        return &user;
    return nullptr;
}

std::string HiveStore::FilePath() const { return RegistryFolder() + "/" + m_fileName; }

void HiveStore::ReportUnreadable(const std::string& path, const std::string& reason)
{
    QmPlatformLog("ERROR: Registry file \"%s\" exists but cannot be read (%s); it is left as it is.\n", path.c_str(),
                  reason.c_str());
}

// On success the caller owns the descriptor. A missing file is not reported, since that is the
// normal state before the first write.
int HiveStore::OpenFile(const std::string& path, FileState* state)
{
    QmOutsideFile::Status status = QmOutsideFile::Status::Refused;
    std::string reason;
    const int fd = QmOutsideFile::Open(path, kHiveKind, &status, &reason);
    *state = status == QmOutsideFile::Status::Missing ? FileState::Missing : FileState::Read;
    if (status == QmOutsideFile::Status::Refused) {
        *state = FileState::Unreadable;
        ReportUnreadable(path, reason);
    }
    return fd;
}

// Called with m_mutex held. The text comparison moves the file offset, so a caller that goes on to
// read must rewind.
bool HiveStore::IsCached(int fd, const Identity& identity)
{
    if (m_cached == nullptr || !(identity == m_cachedIdentity))
        return false;
    if (!m_cachedChange.empty()) {
        // A framed file carries its change id at the start, so 64 bytes decide without reading the
        // rest; pread leaves the offset alone.
        char start[64];
        const ssize_t count = pread(fd, start, sizeof(start), 0);
        return count > 0 && ChangeOf(std::string(start, static_cast<std::size_t>(count))) == m_cachedChange;
    }
    if (m_cachedStampSettled)
        return true;
    std::string text;
    if (!ReadAll(fd, &text) || text != m_cachedText)
        return false;
    // Same text, and any later write now gets a newer stamp: stop comparing texts.
    m_cachedStampSettled = NowNs() - identity.modified > kStampSettledNs;
    if (m_cachedStampSettled)
        m_cachedText.clear();
    return true;
}

std::shared_ptr<const Hive> HiveStore::Read()
{
    std::shared_ptr<const Hive> own = ReadOwn();
    const std::shared_ptr<const Hive> installed = m_installed.Get();
    if (own == nullptr || installed == nullptr)
        return own;
    std::lock_guard<std::mutex> guard(m_mutex);
    // Comparing pointers is enough, because a cached hive is replaced by a new object and not
    // altered. ReadOwn has released the mutex by now, so it can be taken again here.
    if (own != m_overlaidOwn || installed != m_overlaidInstalled) {
        m_overlay = OverlayInstalled(own, *installed);
        m_overlaidOwn = own;
        m_overlaidInstalled = installed;
    }
    return m_overlay;
}

std::shared_ptr<const Hive> HiveStore::ReadOwn()
{
    const std::string path = FilePath();
    FileState state = FileState::Read;
    const int fd = OpenFile(path, &state);
    if (fd < 0)
        return state == FileState::Missing ? std::make_shared<const Hive>() : nullptr;
    // Taken before the file is read, so the age of the stamp is judged low rather than high:
    // modified at 10.0 s and read at 11.5 s is not settled, read at 12.5 s it is.
    const long long readAt = NowNs();
    struct stat info { };
    // Asks the open descriptor, not the path, so the identity belongs to the bytes read below even
    // if a writer renames a new file in meanwhile.
    fstat(fd, &info);
    const Identity identity{path, info.st_dev, info.st_ino, info.st_size,
                            static_cast<long long>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    std::lock_guard<std::mutex> guard(m_mutex);
    if (IsCached(fd, identity)) {
        close(fd);
        return m_cached;
    }
    std::string text;
    const bool read = lseek(fd, 0, SEEK_SET) == 0 && ReadAll(fd, &text);
    // Saved first, because close may change errno.
    const int readError = errno;
    close(fd);
    if (!read) {
        ReportUnreadable(path, std::strerror(readError));
        return nullptr;
    }
    auto hive = std::make_shared<Hive>();
    std::string error;
    std::string change;
    if (ParseHive(text, m_rootName, hive.get(), &error, &change)) {
        m_cachedIdentity = identity;
        m_cachedChange = change;
        m_cachedStampSettled = readAt - identity.modified > kStampSettledNs;
        // The text is kept only when there is neither a change id nor a settled stamp to recognise
        // the file by.
        m_cachedText = change.empty() && !m_cachedStampSettled ? std::move(text) : std::string();
        m_cached = hive;
        return hive;
    }
    // Look again under the lock: a writer may have replaced the file meanwhile.
    HiveLock lock(path);
    // Parses the current file again, and only if that fails too is it moved aside. The result is
    // not cached.
    if (ReadLocked(path, hive.get()) == FileState::Unreadable)
        return nullptr;
    return hive;
}

// The caller holds the HiveLock, so no other writer can put a good file in place between the
// failed parse and the rename. A missing file leaves the hive empty.
HiveStore::FileState HiveStore::ReadLocked(const std::string& path, Hive* hive)
{
    *hive = Hive();
    FileState state = FileState::Read;
    const int fd = OpenFile(path, &state);
    if (fd < 0)
        return state;
    std::string text;
    std::string error;
    const bool read = ReadAll(fd, &text);
    const int readError = errno;
    close(fd);
    if (!read) {
        ReportUnreadable(path, std::strerror(readError));
        return FileState::Unreadable;
    }
    if (ParseHive(text, m_rootName, hive, &error))
        return FileState::Read;
    const std::string aside = AsideName(path);
    if (std::rename(path.c_str(), aside.c_str()) == 0)
        QmPlatformReport("ERROR: Registry file \"%s\" is damaged (%s); moved it to \"%s\" and started an empty %s.\n",
                         path.c_str(), error.c_str(), aside.c_str(), m_rootName.c_str());
    else
        QmPlatformReport("ERROR: Registry file \"%s\" is damaged (%s) and could not be moved aside: %s\n", path.c_str(),
                         error.c_str(), std::strerror(errno));
    *hive = Hive();
    return FileState::Read;
}

LSTATUS HiveStore::Change(const std::function<LSTATUS(Hive&)>& change)
{
    // Held to the end, so threads of this process queue here and other processes at the lock file.
    std::lock_guard<std::mutex> guard(m_mutex);
    const std::string folder = RegistryFolder();
    const std::string path = FilePath();
    if (!MakeFolders(folder)) {
        QmPlatformLog("ERROR: Registry folder \"%s\" cannot be created: %s\n", folder.c_str(), std::strerror(errno));
        return ERROR_CANTWRITE;
    }
    HiveLock lock(path);
    if (!lock.Held()) {
        QmPlatformLog("ERROR: Registry file \"%s\" cannot be locked: %s\n", path.c_str(), std::strerror(errno));
        return ERROR_CANTWRITE;
    }
    Hive hive;
    // Reads the file and not the cache, so changes other processes have written are kept.
    if (ReadLocked(path, &hive) == FileState::Unreadable)
        return ERROR_ACCESS_DENIED;
    // A key the installation holds can be opened, so it can be written to as well.
    if (const std::shared_ptr<const Hive> installed = m_installed.Get())
        for (const auto& [folded, key] : installed->Keys())
            hive.CreateKey(key.path);
    const LSTATUS status = change(hive);
    // A callback that fails leaves the file untouched, whatever it did to the hive in memory.
    if (status != ERROR_SUCCESS)
        return status;

    // One fixed name will do, since only the holder of the lock writes it; O_TRUNC clears what an
    // interrupted write left.
    const std::string temporary = path + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Synced before the rename, so that after a crash the hive's name does not lead to data that
    // never reached the disk.
    bool written = fd >= 0 && WriteAll(fd, FormatHive(hive, m_rootName, NewChangeId())) && fsync(fd) == 0;
    // close comes first in the expression so that it runs even after a failed write.
    if (fd >= 0)
        written = close(fd) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        QmPlatformLog("ERROR: Registry file \"%s\" cannot be written: %s\n", path.c_str(), std::strerror(errno));
        unlink(temporary.c_str());
        return ERROR_CANTWRITE;
    }
    // Syncs the folder so the rename itself survives a crash. The new file is already in place, so
    // a failure here is not an error.
    if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return ERROR_SUCCESS;
}

} // namespace win32::registry
