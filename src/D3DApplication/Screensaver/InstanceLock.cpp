/*
 * Lets one instance per name run, by an exclusive flock on a file in the user's runtime folder,
 * with a datagram socket beside it for one-byte notices. Acquire tries the lock, asks the holder
 * to quit, waits, and at last kills it. The lock belongs to the open descriptor and not to the
 * file's existence, so a file left by a dead process blocks nobody. The holder sees notices only
 * when it calls ReadNotices or TakeNotice.
 */
#include "InstanceLock.h"

#include "Utils/Log.h"

#include <OutsideFile.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

namespace {

void SleepMs(long milliseconds)
{
    timespec ts = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

std::string LockPath(const std::string& name) { return CInstanceLock::RuntimeFolder() + "/" + name + ".lock"; }
std::string SocketPath(const std::string& name) { return CInstanceLock::RuntimeFolder() + "/" + name + ".socket"; }

bool FillAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // The path and its closing zero must both fit; a cut path would name a different socket.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string ExecutableOf(const std::string& pid)
{
    char target[4096];
    // readlink writes no closing zero, so the returned length marks the end of the text.
    const ssize_t length = readlink(("/proc/" + pid + "/exe").c_str(), target, sizeof(target) - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

} // namespace

CInstanceLock::~CInstanceLock() { Release(); }

std::string CInstanceLock::RuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return runtime;
    // Without a runtime folder: a private one, refused when somebody else owns it.
    const std::string folder = "/tmp/quellmoor-" + std::to_string(getuid());
    // The result is ignored because the folder may exist already; the check below decides. It uses
    // lstat so that a symbolic link is seen as a link and refused.
    mkdir(folder.c_str(), 0700);
    struct stat info = {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
        LogPrintf(&MainLog, "Error: the folder %s is not this user's own; instance locks are off\n", folder.c_str());
        return std::string();
    }
    return folder;
}

bool CInstanceLock::IsTaken(const std::string& name)
{
    if (RuntimeFolder().empty())
        return false;
    const int fd = open(LockPath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // A shared lock is refused while another descriptor holds the exclusive one. If it is granted,
    // closing the descriptor gives it back at once.
    const bool taken = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return taken;
}

// Makes one attempt without waiting. Only a lock file that cannot be opened sets m_strFailure; a
// lock held by another leaves it alone, and Acquire tells the two cases apart by that.
bool CInstanceLock::TryAcquire(const std::string& name)
{
    if (IsHeld())
        return true;
    if (RuntimeFolder().empty())
        return false;
    const std::string lockPath = LockPath(name);
    // The file is not truncated on opening, because it may still hold the process id of a running
    // holder. O_CLOEXEC keeps started programs from inheriting the descriptor and holding the lock
    // after this process ends.
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_strFailure = "can't open the instance lock " + lockPath + ": " + std::strerror(errno);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    m_iLockFd = fd;
    // The holder's process id, for whoever looks.
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || write(fd, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size()))
        LogPrintf(&MainLog, "Warning: can't write the process id into %s\n", lockPath.c_str());

    // The lock is ours, so a socket file left there belongs to a dead holder.
    m_strSocketPath = SocketPath(name);
    sockaddr_un address;
    // From here on the lock is held, so trouble with the socket costs only the notices and the
    // result stays true.
    if (!FillAddress(m_strSocketPath, address))
        return true;
    // bind fails when the path already exists, even if no process listens there any more.
    unlink(m_strSocketPath.c_str());
    m_iSocketFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_iSocketFd >= 0 && bind(m_iSocketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        LogPrintf(&MainLog, "Error: can't listen on %s: %s\n", m_strSocketPath.c_str(), std::strerror(errno));
        close(m_iSocketFd);
        m_iSocketFd = -1;
    }
    return true;
}

bool CInstanceLock::Acquire(const std::string& name)
{
    // An old failure text would make the check below give up although the lock is merely held.
    m_strFailure.clear();
    if (TryAcquire(name))
        return true;
    if (RuntimeFolder().empty())
        return true; // no private folder: run without the single-instance rule
    // Nobody holds a lock that cannot even be opened: waiting for it is no use.
    if (!m_strFailure.empty())
        return false;
    Send(name, Quit);
    // Twenty tries 50 ms apart give the holder about one second to quit by itself.
    for (int waited = 0; waited < 1000; waited += 50) {
        SleepMs(50);
        if (TryAcquire(name))
            return true;
    }
    TerminateHolder(name);
    // Up to ten more tries, half a second apart, cover the time the system needs to end the
    // process and drop its lock.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (TryAcquire(name))
            return true;
        SleepMs(500);
    }
    return false;
}

bool CInstanceLock::Send(const std::string& name, Notice notice)
{
    sockaddr_un address;
    if (RuntimeFolder().empty() || !FillAddress(SocketPath(name), address))
        return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const char byte = notice;
    // MSG_DONTWAIT keeps a holder that no longer reads its socket from blocking the sender; the
    // notice is then lost and the result is false.
    const bool sent = sendto(fd, &byte, 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 1;
    close(fd);
    return sent;
}

void CInstanceLock::ReadNotices()
{
    if (m_iSocketFd < 0)
        return;
    char buffer[64];
    for (;;) {
        const ssize_t length = recv(m_iSocketFd, buffer, sizeof(buffer), MSG_DONTWAIT);
        // An empty queue gives -1, which is the normal way out of the loop.
        if (length <= 0)
            break;
        for (ssize_t i = 0; i < length; ++i) {
            m_bQuit |= buffer[i] == Quit;
            m_bPause |= buffer[i] == Pause;
        }
    }
}

// Reading may bring in both kinds, but only the one asked for is cleared, so a Pause that arrived
// with a Quit waits for its own call. Several equal notices count as one.
bool CInstanceLock::TakeNotice(Notice notice)
{
    ReadNotices();
    bool& flag = notice == Quit ? m_bQuit : m_bPause;
    const bool arrived = flag;
    flag = false;
    return arrived;
}

void CInstanceLock::Release()
{
    // The socket file goes while the lock is still held. After the lock is dropped, a new holder
    // may have bound the same path, and the unlink would remove its socket. A second call does
    // nothing.
    if (m_iSocketFd >= 0) {
        close(m_iSocketFd);
        m_iSocketFd = -1;
        unlink(m_strSocketPath.c_str());
    }
    if (m_iLockFd >= 0) {
        close(m_iLockFd); // drops the flock
        m_iLockFd = -1;
    }
}

// Only the lock's holder, and only when it runs this same program file as this
// user, is ended: a process whose name merely looks alike is never touched.
void CInstanceLock::TerminateHolder(const std::string& name)
{
    const std::string self = ExecutableOf("self");
    // A FIFO or an endless file in the lock's place must not stall the start.
    std::string text;
    QmOutsideFile::Read(LockPath(name), QmOutsideFile::Kind::Data, &text);
    std::istringstream file(text);
    long pid = 0;
    // An id of zero or less must not reach kill, where it would mean a group of processes instead
    // of one.
    if (self.empty() || !(file >> pid) || pid <= 0 || pid == getpid())
        return;
    const std::string id = std::to_string(pid);
    struct stat info = {};
    // The id in the file may since have passed to another process, so its owner and program file
    // are compared before anything is ended.
    if (stat(("/proc/" + id).c_str(), &info) != 0 || info.st_uid != getuid() || ExecutableOf(id) != self)
        return;
    LogPrintf(&MainLog, "Ending the other instance %ld\n", pid);
    // SIGKILL leaves the holder no chance to clean up: the kernel drops its lock, and the next
    // TryAcquire removes the socket file it left.
    kill(static_cast<pid_t>(pid), SIGKILL);
}
