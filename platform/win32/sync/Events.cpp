// Named and unnamed events. The state of a named event (kind, signalled flag, a
// process-shared robust mutex and condition variable) sits in a file of the
// runtime folder that every holder maps. Each holder keeps a read lock on the
// file (an open-file-description lock, which the kernel drops when the holder
// ends); a file nobody locks is left over from ended holders and counts as no
// event. A creator that finds the file unlocked takes the write lock, sets the
// state up and turns its lock into a read lock in one step, so an opener never
// sees half a state.
#include "handleapi.h"
#include "synchevents.h"

#include "errhandlingapi.h"
#include "winerror.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kMagic = 0x51455631; // "QEV1"

struct SharedEvent {
    uint32_t magic;
    int32_t manualReset;
    int32_t signalled;
    pthread_mutex_t mutex;
    pthread_cond_t changed;
};

struct EventObject {
    SharedEvent* shared = nullptr;
    int fd = -1; // -1 for an unnamed event
    std::string path;
    DWORD access = EVENT_ALL_ACCESS;
};

// Event handles carry this bit, which no file descriptor handle and no user-space address has.
constexpr uintptr_t kEventTag = uintptr_t(1) << 62;

std::mutex& LiveLock()
{
    static std::mutex lock;
    return lock;
}

std::set<EventObject*>& LiveEvents()
{
    static std::set<EventObject*> events;
    return events;
}

HANDLE ToHandle(EventObject* event)
{
    {
        std::lock_guard<std::mutex> guard(LiveLock());
        LiveEvents().insert(event);
    }
    return reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(event) | kEventTag);
}

EventObject* FromHandle(HANDLE handle)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    EventObject* event = reinterpret_cast<EventObject*>(value & ~kEventTag);
    std::lock_guard<std::mutex> guard(LiveLock());
    if ((value & kEventTag) == 0 || LiveEvents().count(event) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return event;
}

// The folder of the event files: private to the user, made when missing.
std::string EventFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder =
        runtime && *runtime ? std::string(runtime) + "/quellmoor" : "/tmp/quellmoor-" + std::to_string(getuid());
    mkdir(folder.c_str(), 0700);
    struct stat info = {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return std::string();
    return folder;
}

// Event names may hold any character; only letters, digits, "-" and "_" pass as
// they are, so a name never leaves the folder.
std::string FileNameOf(const char* name)
{
    std::string file;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c) {
        if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '-' ||
            *c == '_') {
            file += static_cast<char>(*c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof(escaped), "%%%02X", *c);
            file += escaped;
        }
    }
    return file + ".event";
}

bool LockFile(int fd, short type, bool wait)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    int result;
    do
        result = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
    while (result != 0 && wait && errno == EINTR);
    return result == 0;
}

// Whether the path still names the open file (an unused file may have been removed).
bool StillNamed(int fd, const std::string& path)
{
    struct stat open = {}, named = {};
    return fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

void SetUp(SharedEvent* shared, BOOL manualReset, BOOL initialState)
{
    pthread_mutexattr_t mutexAttributes;
    pthread_mutexattr_init(&mutexAttributes);
    pthread_mutexattr_setpshared(&mutexAttributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&mutexAttributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&shared->mutex, &mutexAttributes);
    pthread_mutexattr_destroy(&mutexAttributes);
    pthread_condattr_t condAttributes;
    pthread_condattr_init(&condAttributes);
    pthread_condattr_setpshared(&condAttributes, PTHREAD_PROCESS_SHARED);
    pthread_condattr_setclock(&condAttributes, CLOCK_MONOTONIC);
    pthread_cond_init(&shared->changed, &condAttributes);
    pthread_condattr_destroy(&condAttributes);
    shared->manualReset = manualReset ? 1 : 0;
    shared->signalled = initialState ? 1 : 0;
    shared->magic = kMagic;
}

// A holder that ended while holding the mutex left the state as it was; it stays usable.
void Acquire(SharedEvent* shared)
{
    if (pthread_mutex_lock(&shared->mutex) == EOWNERDEAD)
        pthread_mutex_consistent(&shared->mutex);
}

void Forget(EventObject* event)
{
    if (event->fd >= 0) {
        munmap(event->shared, sizeof(SharedEvent));
        // The last holder removes the file; an opener racing with it sees the file gone and retries.
        if (LockFile(event->fd, F_WRLCK, false) && StillNamed(event->fd, event->path))
            unlink(event->path.c_str());
        close(event->fd);
    } else {
        pthread_cond_destroy(&event->shared->changed);
        pthread_mutex_destroy(&event->shared->mutex);
        delete event->shared;
    }
    delete event;
}

// Opens the named event; when create is set, makes it when nobody holds it.
HANDLE OpenNamed(const char* name, bool create, BOOL manualReset, BOOL initialState, DWORD access)
{
    const std::string folder = EventFolder();
    if (folder.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const std::string path = folder + "/" + FileNameOf(name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
        if (fd < 0) {
            SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
            return nullptr;
        }
        struct stat info = {};
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid()) {
            close(fd);
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        bool existed = true;
        if (LockFile(fd, F_WRLCK, false)) {
            // Nobody holds it: new, or left over from holders that ended.
            if (!StillNamed(fd, path)) {
                close(fd);
                continue;
            }
            if (!create) {
                unlink(path.c_str());
                close(fd);
                SetLastError(ERROR_FILE_NOT_FOUND);
                return nullptr;
            }
            if (ftruncate(fd, 0) != 0 || ftruncate(fd, sizeof(SharedEvent)) != 0) {
                close(fd);
                SetLastError(ERROR_ACCESS_DENIED);
                return nullptr;
            }
            existed = false;
        } else if (!LockFile(fd, F_RDLCK, true) || !StillNamed(fd, path)) {
            close(fd);
            continue;
        } else if (fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(sizeof(SharedEvent))) {
            close(fd);
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        void* memory = mmap(nullptr, sizeof(SharedEvent), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory == MAP_FAILED) {
            close(fd);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        SharedEvent* shared = static_cast<SharedEvent*>(memory);
        if (!existed) {
            SetUp(shared, manualReset, initialState);
            LockFile(fd, F_RDLCK, false); // from the write lock, without a moment unlocked
        } else if (shared->magic != kMagic) {
            munmap(memory, sizeof(SharedEvent));
            close(fd);
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        EventObject* event = new EventObject{shared, fd, path, access};
        SetLastError(existed && create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return ToHandle(event);
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

// The event behind the handle when the handle has the access, else null with the error set.
SharedEvent* Shared(HANDLE handle, DWORD access)
{
    EventObject* event = FromHandle(handle);
    if (!event)
        return nullptr;
    if ((event->access & access) != access) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return event->shared;
}

// Sets or resets the event; setting wakes every waiter of a manual-reset event, one of an auto-reset one.
BOOL ChangeState(HANDLE handle, bool set)
{
    SharedEvent* shared = Shared(handle, EVENT_MODIFY_STATE);
    if (!shared)
        return FALSE;
    Acquire(shared);
    shared->signalled = set ? 1 : 0;
    if (set && shared->manualReset)
        pthread_cond_broadcast(&shared->changed);
    else if (set)
        pthread_cond_signal(&shared->changed);
    pthread_mutex_unlock(&shared->mutex);
    return TRUE;
}

} // namespace

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    if (name && *name)
        return OpenNamed(name, true, manualReset, initialState, EVENT_ALL_ACCESS);
    SharedEvent* shared = new SharedEvent{};
    SetUp(shared, manualReset, initialState);
    SetLastError(ERROR_SUCCESS);
    return ToHandle(new EventObject{shared, -1, std::string(), EVENT_ALL_ACCESS});
}

HANDLE OpenEventA(DWORD desiredAccess, BOOL, LPCSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return OpenNamed(name, false, FALSE, FALSE, desiredAccess);
}

BOOL SetEvent(HANDLE handle) { return ChangeState(handle, true); }

BOOL ResetEvent(HANDLE handle) { return ChangeState(handle, false); }

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    SharedEvent* shared = Shared(handle, SYNCHRONIZE);
    if (!shared)
        return WAIT_FAILED;
    timespec deadline = {};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    Acquire(shared);
    while (!shared->signalled && milliseconds != 0) {
        const int result = milliseconds == INFINITE
                               ? pthread_cond_wait(&shared->changed, &shared->mutex)
                               : pthread_cond_timedwait(&shared->changed, &shared->mutex, &deadline);
        if (result == EOWNERDEAD)
            pthread_mutex_consistent(&shared->mutex);
        else if (result == ETIMEDOUT)
            break;
    }
    const bool taken = shared->signalled != 0;
    if (taken && !shared->manualReset)
        shared->signalled = 0;
    pthread_mutex_unlock(&shared->mutex);
    return taken ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

namespace qmsync {

bool IsEventHandle(HANDLE handle) { return (reinterpret_cast<uintptr_t>(handle) & kEventTag) != 0; }

BOOL CloseEvent(HANDLE handle)
{
    EventObject* event = FromHandle(handle);
    if (!event)
        return FALSE;
    {
        std::lock_guard<std::mutex> guard(LiveLock());
        LiveEvents().erase(event);
    }
    Forget(event);
    return TRUE;
}

} // namespace qmsync
