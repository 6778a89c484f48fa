#include "ThreadImpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// A worker whose Run ends after one piece of work, as a failed track's does.
class OneShotWorker : public CThreadImpl<OneShotWorker> {
public:
    ~OneShotWorker() { EndThread(); }
    void Run() { ++m_iRuns; }
    std::atomic<int> m_iRuns{0};
};

bool WaitUntil(const std::function<bool()>& done)
{
    for (int waited = 0; waited < 5000 && !done(); waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

TEST(ThreadImpl, NoThreadUntilResumedAndAnEndedRunStartsAgain)
{
    OneShotWorker worker;
    EXPECT_FALSE(worker.IsThreadRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(worker.m_iRuns, 0);
    worker.ResumeThread();
    EXPECT_TRUE(WaitUntil([&] { return worker.m_iRuns == 1 && !worker.IsThreadRunning(); }));
    worker.ResumeThread();
    EXPECT_TRUE(WaitUntil([&] { return worker.m_iRuns == 2 && !worker.IsThreadRunning(); }));
    // Ended from outside, a worker still starts again when resumed.
    worker.EndThread();
    worker.ResumeThread();
    EXPECT_TRUE(WaitUntil([&] { return worker.m_iRuns == 3; }));
}

} // namespace
