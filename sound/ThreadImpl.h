// A worker thread of a streaming back-end. The thread starts waiting and runs the
// back-end's Run once ResumeThread is first called. It never gets suspended from
// outside (a thread stopped while holding a lock, the log's for one, would block
// everyone): it waits on a condition variable when it has nothing to do
// (SuspendSelf), sleeps with WaitFor, and EndThread wakes and joins it. The owner
// calls EndThread in its own destructor, before the members the thread uses go.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

template <class T>
class CThreadImpl {
public:
    CThreadImpl()
        : m_thread([this] { Body(); })
    {
    }
    ~CThreadImpl() { EndThread(); }
    CThreadImpl(const CThreadImpl&) = delete;
    CThreadImpl& operator=(const CThreadImpl&) = delete;

    void ResumeThread()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bResumed = true;
        }
        m_wake.notify_all();
    }

    void EndThread()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bEnding = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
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
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_bResumed || m_bEnding; });
            if (m_bEnding)
                return;
            m_bResumed = false;
        }
        static_cast<T*>(this)->Run();
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_bResumed = false;
    bool m_bEnding = false;
    std::thread m_thread;
};
