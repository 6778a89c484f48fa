// Named events between processes and threads: opening, setting, waiting, the
// event's life with its holders, access, and names that are no file names.
#include "TempFolder.h"

#include <synchevents.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char kName[] = "Quellmoor test event ../a b\\c";

class EventsTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_RUNTIME_DIR", m_Runtime.Path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }

    std::vector<std::string> EventFiles() const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Runtime.Path()))
            if (entry.is_regular_file())
                files.push_back(std::filesystem::relative(entry.path(), m_Runtime.Path()).string());
        return files;
    }

    // Runs body in a child process and gives its exit code (-1 when it did not exit).
    template <typename Body>
    static pid_t Spawn(Body body)
    {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(body());
        return pid;
    }
    static int ExitCode(pid_t pid)
    {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    TempFolder m_Runtime{"events"};
};

TEST_F(EventsTest, AnotherProcessWaitsForTheEventAndTakesItOnce)
{
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, kName);
    ASSERT_NE(nullptr, event);
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = Spawn([&] {
        HANDLE opened = OpenEventA(SYNCHRONIZE, FALSE, kName);
        if (!opened)
            return 1;
        const char byte = 'r';
        if (write(ready[1], &byte, 1) != 1)
            return 2;
        if (WaitForSingleObject(opened, 10000) != WAIT_OBJECT_0)
            return 3;
        // Auto-reset: the wait that took it reset it.
        if (WaitForSingleObject(opened, 0) != WAIT_TIMEOUT)
            return 4;
        return CloseHandle(opened) ? 0 : 5;
    });
    char byte = 0;
    ASSERT_EQ(1, read(ready[0], &byte, 1));
    EXPECT_TRUE(SetEvent(event));
    EXPECT_EQ(0, ExitCode(child));
    close(ready[0]);
    close(ready[1]);

    // The name went into one file inside the runtime folder, whatever it held.
    const auto files = EventFiles();
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(std::string::npos, files[0].find('/', files[0].find('/') + 1)) << files[0];
    EXPECT_EQ(0u, files[0].rfind("quellmoor/", 0)) << files[0];
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(EventsTest, AnEventLivesWhileAProcessHoldsIt)
{
    EXPECT_EQ(nullptr, OpenEventA(SYNCHRONIZE, FALSE, kName));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());

    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, kName);
    ASSERT_NE(nullptr, event);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_EQ(nullptr, OpenEventA(SYNCHRONIZE, FALSE, kName)) << "the last holder closed it";
    EXPECT_TRUE(EventFiles().empty());

    // A holder killed without closing leaves a file, but no event.
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = Spawn([&] {
        HANDLE made = CreateEventA(nullptr, TRUE, TRUE, kName);
        const char byte = made ? 'y' : 'n';
        if (write(ready[1], &byte, 1) != 1)
            return 1;
        pause();
        return 0;
    });
    char byte = 0;
    ASSERT_EQ(1, read(ready[0], &byte, 1));
    ASSERT_EQ('y', byte);
    HANDLE whileHeld = OpenEventA(SYNCHRONIZE, FALSE, kName);
    ASSERT_NE(nullptr, whileHeld);
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(whileHeld, 0)) << "made signalled";
    EXPECT_TRUE(CloseHandle(whileHeld));
    kill(child, SIGKILL);
    EXPECT_EQ(-1, ExitCode(child));
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(1u, EventFiles().size());
    EXPECT_EQ(nullptr, OpenEventA(SYNCHRONIZE, FALSE, kName));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_TRUE(EventFiles().empty()) << "the left-over file is removed";

    // Made again, it starts from its own arguments, not the old state.
    event = CreateEventA(nullptr, TRUE, FALSE, kName);
    ASSERT_NE(nullptr, event);
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(event, 0));
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(EventsTest, CreatingAnExistingEventOpensItAsItIs)
{
    HANDLE first = CreateEventA(nullptr, TRUE, FALSE, kName);
    ASSERT_NE(nullptr, first);
    HANDLE second = CreateEventA(nullptr, FALSE, TRUE, kName);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(second, 0)) << "kept its state";

    // Manual reset (the first creator's kind): stays set for every wait until reset.
    EXPECT_TRUE(SetEvent(second));
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(first, 0));
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(second, 0));
    EXPECT_TRUE(ResetEvent(first));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(second, 20));
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
}

TEST_F(EventsTest, AHandleDoesOnlyWhatItWasOpenedFor)
{
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, kName);
    ASSERT_NE(nullptr, event);
    HANDLE waitOnly = OpenEventA(SYNCHRONIZE, FALSE, kName);
    HANDLE setOnly = OpenEventA(EVENT_MODIFY_STATE, FALSE, kName);
    ASSERT_NE(nullptr, waitOnly);
    ASSERT_NE(nullptr, setOnly);
    EXPECT_FALSE(SetEvent(waitOnly));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_EQ(static_cast<DWORD>(WAIT_FAILED), WaitForSingleObject(setOnly, 0));
    EXPECT_TRUE(SetEvent(setOnly));
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(waitOnly, 0));
    for (HANDLE handle : {event, waitOnly, setOnly})
        EXPECT_TRUE(CloseHandle(handle));

    // A closed handle is no handle any more.
    EXPECT_FALSE(SetEvent(event));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_FALSE(CloseHandle(nullptr));
}

TEST_F(EventsTest, ManualResetWakesEveryWaitingThreadAutoResetOne)
{
    for (const BOOL manual : {TRUE, FALSE}) {
        SCOPED_TRACE(manual ? "manual reset" : "auto reset");
        // Unnamed and named events behave alike.
        for (const char* name : {static_cast<const char*>(nullptr), kName}) {
            HANDLE event = CreateEventA(nullptr, manual, FALSE, name);
            ASSERT_NE(nullptr, event);
            std::atomic<int> woken{0};
            std::vector<std::thread> waiters;
            for (int i = 0; i < 3; ++i)
                waiters.emplace_back([&] {
                    if (WaitForSingleObject(event, 1000) == WAIT_OBJECT_0)
                        ++woken;
                });
            Sleep(50);
            EXPECT_TRUE(SetEvent(event));
            for (auto& waiter : waiters)
                waiter.join();
            EXPECT_EQ(manual ? 3 : 1, woken.load());
            EXPECT_TRUE(CloseHandle(event));
        }
    }
}

} // namespace
