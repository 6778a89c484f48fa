// One instance per lock name, the notices between instances, and a lock that
// its dead holder left behind.
#include "InstanceLock.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_RUNTIME_DIR", m_Runtime.Path().c_str(), 1); }
    TempFolder m_Runtime{"instance-lock"};
};

TEST_F(InstanceLockTest, OneHolderAtATimeAndTheNoticesReachIt)
{
    CInstanceLock first, second;
    ASSERT_TRUE(first.TryAcquire("Tarnwick Screensaver"));
    EXPECT_FALSE(second.TryAcquire("Tarnwick Screensaver"));
    EXPECT_TRUE(second.TryAcquire("Tarnwick Animated Wallpaper")) << "the other mode has a lock of its own";

    EXPECT_FALSE(first.TakeNotice(CInstanceLock::Quit));
    EXPECT_TRUE(CInstanceLock::Send("Tarnwick Screensaver", CInstanceLock::Quit));
    EXPECT_TRUE(CInstanceLock::Send("Tarnwick Animated Wallpaper", CInstanceLock::Pause));
    EXPECT_TRUE(first.TakeNotice(CInstanceLock::Quit));
    EXPECT_FALSE(first.TakeNotice(CInstanceLock::Quit)) << "a notice is taken once";
    EXPECT_FALSE(first.TakeNotice(CInstanceLock::Pause)) << "the pause went to the wallpaper";
    EXPECT_TRUE(second.TakeNotice(CInstanceLock::Pause));

    first.Release();
    CInstanceLock third;
    EXPECT_TRUE(third.TryAcquire("Tarnwick Screensaver"));
    EXPECT_FALSE(CInstanceLock::Send("Nobody", CInstanceLock::Quit)) << "nobody listens";
}

TEST_F(InstanceLockTest, AKilledHolderDoesNotBlockTheNextStart)
{
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = fork();
    if (child == 0) {
        CInstanceLock lock;
        const char taken = lock.TryAcquire("Tarnwick Screensaver") ? 'y' : 'n';
        if (write(ready[1], &taken, 1) != 1)
            _exit(2);
        pause();
        _exit(0);
    }
    char taken = 0;
    ASSERT_EQ(1, read(ready[0], &taken, 1));
    ASSERT_EQ('y', taken);
    CInstanceLock lock;
    EXPECT_FALSE(lock.TryAcquire("Tarnwick Screensaver"));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(lock.TryAcquire("Tarnwick Screensaver")) << "the lock went with its holder";
    close(ready[0]);
    close(ready[1]);
}

// A holder that obeys the quit notice lets the new instance take over within the second.
TEST_F(InstanceLockTest, AcquireAsksTheHolderToQuitAndTakesOver)
{
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = fork();
    if (child == 0) {
        CInstanceLock lock;
        lock.TryAcquire("Tarnwick Screensaver");
        if (write(ready[1], "y", 1) != 1)
            _exit(2);
        for (int i = 0; i < 400 && !lock.TakeNotice(CInstanceLock::Quit); ++i)
            usleep(10000);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(1, read(ready[0], &byte, 1));
    CInstanceLock lock;
    EXPECT_TRUE(lock.Acquire("Tarnwick Screensaver"));
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    close(ready[0]);
    close(ready[1]);
}

// A holder that does not answer is ended, but only when it runs this program:
// the forked child runs the test's own program file, "sleep" does not.
TEST_F(InstanceLockTest, OnlyAHolderRunningThisProgramIsEnded)
{
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = fork();
    if (child == 0) {
        CInstanceLock lock;
        lock.TryAcquire("Tarnwick Screensaver");
        if (write(ready[1], "y", 1) != 1)
            _exit(2);
        pause(); // never reads its notices
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(1, read(ready[0], &byte, 1));
    CInstanceLock lock;
    EXPECT_TRUE(lock.Acquire("Tarnwick Screensaver"));
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the silent holder was ended";
    close(ready[0]);
    close(ready[1]);

    // A lock file naming a process of another program: that process is left alone.
    const pid_t other = fork();
    if (other == 0) {
        execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(2);
    }
    usleep(100000);
    CInstanceLock holder, latecomer;
    ASSERT_TRUE(holder.TryAcquire("Tarnwick Animated Wallpaper"));
    std::ofstream(m_Runtime / "Tarnwick Animated Wallpaper.lock") << other << "\n";
    EXPECT_FALSE(latecomer.Acquire("Tarnwick Animated Wallpaper"));
    EXPECT_EQ(0, kill(other, 0)) << "the other program still runs";
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
}

} // namespace
