#include "Utils/WorkerPool.h"

#include <algorithm>
#include <atomic>

struct CWorkerPool::Job {
    const std::function<void(size_t)>* work = nullptr;
    size_t count = 0;
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::mutex lock;
    std::condition_variable finished;
};

namespace {

std::unique_ptr<CWorkerPool>& SharedPool()
{
    static std::unique_ptr<CWorkerPool> pool;
    return pool;
}

} // namespace

CWorkerPool& CWorkerPool::Instance()
{
    std::unique_ptr<CWorkerPool>& pool = SharedPool();
    if (!pool)
        ResizeInstance(0);
    return *pool;
}

void CWorkerPool::ResizeInstance(unsigned threads)
{
    std::unique_ptr<CWorkerPool>& pool = SharedPool();
    pool.reset();
    pool = std::make_unique<CWorkerPool>(threads ? threads : std::max(1u, std::thread::hardware_concurrency()));
}

CWorkerPool::CWorkerPool(unsigned threads)
{
    for (unsigned i = 1; i < threads; ++i)
        m_Workers.emplace_back([this] { WorkerLoop(); });
}

CWorkerPool::~CWorkerPool()
{
    {
        std::lock_guard guard(m_Lock);
        m_bStopping = true;
    }
    m_Wake.notify_all();
    for (std::thread& worker : m_Workers)
        worker.join();
}

void CWorkerPool::RunItems(Job& job)
{
    for (size_t i = job.next++; i < job.count; i = job.next++) {
        (*job.work)(i);
        if (++job.done == job.count) {
            std::lock_guard guard(job.lock);
            job.finished.notify_all();
        }
    }
}

void CWorkerPool::ParallelFor(size_t count, const std::function<void(size_t)>& work)
{
    if (count == 0)
        return;
    if (m_Workers.empty() || count == 1) {
        for (size_t i = 0; i < count; ++i)
            work(i);
        return;
    }
    auto job = std::make_shared<Job>();
    job->work = &work;
    job->count = count;
    {
        std::lock_guard guard(m_Lock);
        m_Jobs.push_back(job);
    }
    m_Wake.notify_all();
    RunItems(*job);
    {
        // Items other threads took may still be running.
        std::unique_lock guard(job->lock);
        job->finished.wait(guard, [&] { return job->done == job->count; });
    }
    std::lock_guard guard(m_Lock);
    m_Jobs.erase(std::find(m_Jobs.begin(), m_Jobs.end(), job));
}

void CWorkerPool::WorkerLoop()
{
    for (;;) {
        std::shared_ptr<Job> job;
        {
            // The job is taken where it was seen to have items left: the callers take
            // items without this lock, so a second look could find none.
            std::unique_lock guard(m_Lock);
            m_Wake.wait(guard, [&] {
                if (m_bStopping)
                    return true;
                for (const std::shared_ptr<Job>& candidate : m_Jobs)
                    if (candidate->next < candidate->count) {
                        job = candidate;
                        return true;
                    }
                return false;
            });
            if (m_bStopping)
                return;
        }
        RunItems(*job);
    }
}
