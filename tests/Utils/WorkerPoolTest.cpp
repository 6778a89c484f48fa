#include "Utils/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(WorkerPool, EveryItemRunsOnceWhateverThePoolSize)
{
    for (unsigned threads : {1u, 3u, 8u}) {
        CWorkerPool pool(threads);
        EXPECT_EQ(pool.GetThreadCount(), threads);
        for (size_t count : {size_t(0), size_t(1), size_t(1000)}) {
            std::vector<std::atomic<int>> runs(count);
            pool.ParallelFor(count, [&](size_t i) { ++runs[i]; });
            for (size_t i = 0; i < count; ++i)
                EXPECT_EQ(runs[i], 1) << "item " << i << " of " << count << " on " << threads << " threads";
        }
    }
}

TEST(WorkerPool, OneThreadRunsOnTheCaller)
{
    CWorkerPool pool(1);
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    pool.ParallelFor(50, [&](size_t) { elsewhere = elsewhere || std::this_thread::get_id() != caller; });
    EXPECT_FALSE(elsewhere);
}

TEST(WorkerPool, ItemsMaySplitTheirOwnWork)
{
    // Nested calls from inside items finish: each caller works through its own.
    CWorkerPool pool(4);
    std::atomic<int> leaves{0};
    pool.ParallelFor(16, [&](size_t) { pool.ParallelFor(16, [&](size_t) { ++leaves; }); });
    EXPECT_EQ(leaves, 256);
}

TEST(WorkerPool, ManySmallCallsInARowFinishEveryItem)
{
    // The caller often takes the last item while a worker that woke for it is
    // still looking: the worker must then go back to waiting, not run nothing.
    CWorkerPool pool(8);
    std::atomic<size_t> items{0};
    for (int call = 0; call < 20000; ++call)
        pool.ParallelFor(2, [&](size_t) { ++items; });
    EXPECT_EQ(items, 40000u);
}

} // namespace
