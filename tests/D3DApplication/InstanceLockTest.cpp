// One instance per lock name, the notices between instances, and a lock that
// its dead holder left behind.
#include "InstanceLock.h"
#include "RefusedFiles.h"
#include "TempFolder.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_RUNTIME_DIR", m_Runtime.Path().c_str(), 1); }
    TempFolder m_Runtime{"instance-lock"};
};

enum class Holder {
    ObeysQuit, // reads its notices and ends on a quit notice, for up to four seconds
    Silent // never reads its notices
};

// A child process that holds the lock of `name` once this returns; -1 when it could not
// take the lock (the child is then ended).
pid_t StartHolder(const char* name, Holder behaviour)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        CInstanceLock lock;
        const char taken = lock.TryAcquire(name) ? 'y' : 'n';
        if (write(ready[1], &taken, 1) != 1)
            _exit(2);
        if (behaviour == Holder::Silent)
            pause();
        for (int i = 0; i < 400 && !lock.TakeNotice(CInstanceLock::Quit); ++i)
            usleep(10000);
        _exit(0);
    }
    char taken = 0;
    const bool held = read(ready[0], &taken, 1) == 1 && taken == 'y';
    close(ready[0]);
    close(ready[1]);
    if (!held) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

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
    const pid_t child = StartHolder("Tarnwick Screensaver", Holder::Silent);
    ASSERT_GT(child, 0) << "the child did not take the lock";
    CInstanceLock lock;
    EXPECT_FALSE(lock.TryAcquire("Tarnwick Screensaver"));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(lock.TryAcquire("Tarnwick Screensaver")) << "the lock went with its holder";
}

// Acquire asks the holder to quit: one that obeys lets the new instance take over
// within the second; one that does not answer is ended, as it runs this program (the
// forked child runs the test's own program file).
TEST_F(InstanceLockTest, AcquireTakesOverFromAHolderThatQuitsOrIsEnded)
{
    struct Case {
        Holder holder;
        bool ended;
    };
    for (const Case c : {Case{Holder::ObeysQuit, false}, Case{Holder::Silent, true}}) {
        SCOPED_TRACE(c.ended ? "a silent holder" : "a holder that obeys");
        const pid_t child = StartHolder("Tarnwick Screensaver", c.holder);
        ASSERT_GT(child, 0) << "the child did not take the lock";
        CInstanceLock lock;
        EXPECT_TRUE(lock.Acquire("Tarnwick Screensaver"));
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(bool(WIFEXITED(status)), !c.ended);
        EXPECT_EQ(bool(WIFSIGNALED(status)), c.ended);
    }
}

// A lock file naming a process of another program ("sleep"): that process is left alone.
TEST_F(InstanceLockTest, AHolderRunningAnotherProgramIsNotEnded)
{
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

// A lock that cannot even be opened has no holder to wait for: the start fails at
// once, saying why, instead of retrying for six seconds.
TEST_F(InstanceLockTest, ALockThatCannotBeOpenedFailsAtOnceWithTheCause)
{
    const std::string lock = (m_Runtime.Path() / "Tarnwick Screensaver.lock").string();
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a folder in its place", [&] { std::filesystem::create_directory(lock); }},
        {"a link in its place", [&] { std::filesystem::create_symlink(m_Runtime.Path() / "elsewhere", lock); }},
        {"a missing runtime folder", [&] { setenv("XDG_RUNTIME_DIR", (m_Runtime.Path() / "gone").c_str(), 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(lock);
        c.make();
        CInstanceLock instance;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(instance.Acquire("Tarnwick Screensaver"));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_NE(instance.Failure().find("can't open the instance lock"), std::string::npos) << instance.Failure();
        EXPECT_FALSE(std::filesystem::exists(m_Runtime.Path() / "elsewhere"));
        setenv("XDG_RUNTIME_DIR", m_Runtime.Path().c_str(), 1);
    }
}

// The lock file is read for its holder's id: one that is no regular file of a sensible
// size is passed over at once, said in the log, and nobody is ended.
TEST_F(InstanceLockTest, ALockFileThatIsNoRegularFileIsPassedOverAtOnceAndLogged)
{
    const std::string lock = (m_Runtime.Path() / "Tarnwick Screensaver.lock").string();
    ForEachRefusedFile(lock, QmOutsideFile::Kind::Data, [&](const std::string& reason) {
        const size_t logged = MainLog.GetText().size();
        CInstanceLock::TerminateHolder("Tarnwick Screensaver");
        const std::string log = MainLog.GetText().substr(logged);
        EXPECT_NE(log.find("Error: the file \"" + lock + "\" " + reason), std::string::npos) << log;
        EXPECT_EQ(log.find("Ending the other instance"), std::string::npos) << log;
    });
}

// The id is still taken as a stream reads a number: after blanks and line ends, up to what follows it.
TEST_F(InstanceLockTest, TheHolderNamedInTheLockFileIsEnded)
{
    const pid_t child = StartHolder("Tarnwick Screensaver", Holder::Silent);
    ASSERT_GT(child, 0) << "the child did not take the lock";
    std::ofstream(m_Runtime / "Tarnwick Screensaver.lock") << " \n\t" << child << "\nnot a number\n";
    const size_t logged = MainLog.GetText().size();
    CInstanceLock::TerminateHolder("Tarnwick Screensaver");
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_NE(MainLog.GetText().find("Ending the other instance " + std::to_string(child), logged), std::string::npos);
}

} // namespace
