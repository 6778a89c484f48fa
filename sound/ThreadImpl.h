// A worker thread of a streaming back-end. No thread exists until ResumeThread is
// first called, so an owner that never plays holds none; a thread whose Run has
// returned (a track that failed) is started again by the next ResumeThread. The
// thread is never suspended from outside (a thread stopped while holding a lock, the
// log's for one, would block everyone): it waits on a condition variable when it has
// nothing to do (SuspendSelf), sleeps with WaitFor, and EndThread wakes and joins it.
// The owner calls EndThread in its own destructor, before the members the thread uses go.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

template <class T>
class CThreadImpl {
public:
    CThreadImpl() = default;
    ~CThreadImpl() { EndThread(); }
    CThreadImpl(const CThreadImpl&) = delete;
    CThreadImpl& operator=(const CThreadImpl&) = delete;

    // Wakes the thread, or starts it when none runs.
    void ResumeThread()
    {
        std::unique_lock lock(m_mutex);
        if (m_bRunning) {
            m_bResumed = true;
            lock.unlock();
            m_wake.notify_all();
            return;
        }
        // The thread of an earlier Run has finished; it only needs joining.
        if (m_thread.joinable())
            m_thread.join();
        m_bEnding = false;
        m_bResumed = false;
        m_bRunning = true;
        m_thread = std::thread([this] { Body(); });
    }

    // Ends the thread and waits for it; a later ResumeThread starts a new one.
    void EndThread()
    {
        std::unique_lock lock(m_mutex);
        m_bEnding = true;
        if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id())
            return;
        std::thread thread = std::move(m_thread);
        lock.unlock();
        m_wake.notify_all();
        thread.join();
    }

    bool IsThreadRunning()
    {
        std::lock_guard lock(m_mutex);
        return m_bRunning;
    }

protected:
    // In the thread: waits for a ResumeThread not yet answered (one that came while
    // the thread was still busy counts too, so no wake-up is lost); false when the
    // thread is to end.
    bool SuspendSelf()
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_bResumed || m_bEnding; });
        m_bResumed = false;
        return !m_bEnding;
    }

    // In the thread: sleeps; false when the thread is to end.
    bool WaitFor(int milliseconds)
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_bEnding; });
        return !m_bEnding;
    }

    bool IsEnding()
    {
        std::lock_guard lock(m_mutex);
        return m_bEnding;
    }

private:
    void Body()
    {
        for (;;) {
            static_cast<T*>(this)->Run();
            // A ResumeThread that came while Run was returning is answered by another Run.
            std::lock_guard lock(m_mutex);
            if (!m_bResumed || m_bEnding) {
                m_bRunning = false;
                return;
            }
            m_bResumed = false;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_bResumed = false;
    bool m_bEnding = false;
    bool m_bRunning = false;
    std::thread m_thread;
};
