// A process-wide pool of worker threads, one per core, for work that splits
// into independent items (building meshes while a scene loads). ParallelFor
// hands the items to the workers and to the calling thread, and returns when
// every item is done; a call made from inside an item runs the same way, the
// caller working through its own items, so nesting never waits on itself.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CWorkerPool {
public:
    // The pool sized to the machine, made on first use.
    static CWorkerPool& Instance();
    // Replaces that pool by one of threads threads (0: sized to the machine);
    // only while no work runs on it.
    static void ResizeInstance(unsigned threads);

    // threads counts the calling thread: 1 runs everything on the caller.
    explicit CWorkerPool(unsigned threads);
    ~CWorkerPool();
    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;

    // Runs work(i) for every i below count, in any order and on any thread.
    void ParallelFor(size_t count, const std::function<void(size_t)>& work);

    unsigned GetThreadCount() const { return unsigned(m_Workers.size()) + 1; }

private:
    struct Job;
    void WorkerLoop();
    // Takes and runs items of the job until none is left to take.
    static void RunItems(Job& job);

    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::deque<std::shared_ptr<Job>> m_Jobs;
    bool m_bStopping = false;
    std::vector<std::thread> m_Workers;
};
