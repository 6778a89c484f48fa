// One running instance per mode, and the notices between instances. The lock
// is a file locked with flock in the user's runtime folder ($XDG_RUNTIME_DIR,
// else a private folder under /tmp); the kernel drops it when its holder dies,
// so a killed instance never blocks a start. Each holder also listens on a
// datagram socket next to it, where other instances ask it to quit or pause.
//     CInstanceLock lock;
//     if (lock.Acquire("Tarnwick Screensaver")) ... lock.TakeNotice(CInstanceLock::Quit) ...
#pragma once

#include <string>

class CInstanceLock {
public:
    enum Notice : char { Quit = 'q', Pause = 'p' };

    CInstanceLock() = default;
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Takes the lock of that name, or asks its holder to quit, waits for it up to
    // a second, ends the holder when it runs this program and holds on, and tries
    // ten more times half a second apart. False when it still could not be taken.
    bool Acquire(const std::string& name);
    // Why the last Acquire failed when the lock itself could not be opened (the
    // runtime folder is missing or read-only, the lock is a folder or a link);
    // "" when another instance holds it.
    const std::string& Failure() const { return m_strFailure; }
    // One attempt, without asking anybody.
    bool TryAcquire(const std::string& name);
    // True while some process holds the named lock.
    static bool IsTaken(const std::string& name);
    // Sends a notice to the holder of the named lock; false when nobody listens.
    static bool Send(const std::string& name, Notice notice);
    // True when the notice arrived since the last call (reads without waiting).
    bool TakeNotice(Notice notice);
    bool IsHeld() const { return m_iLockFd >= 0; }
    void Release();

    // The folder of the locks: $XDG_RUNTIME_DIR, else /tmp/quellmoor-<uid> (made private).
    static std::string RuntimeFolder();
    // Ends the named lock's holder when it is this user's process of this same program file.
    static void TerminateHolder(const std::string& name);

private:
    void ReadNotices();

    int m_iLockFd = -1;
    int m_iSocketFd = -1;
    std::string m_strSocketPath;
    std::string m_strFailure;
    bool m_bQuit = false;
    bool m_bPause = false;
};
