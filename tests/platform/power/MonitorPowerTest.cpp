// The power layer on a virtual X server (which has no DPMS, so the monitor's own
// restore cannot be shown here): a process that only asked the server for idle time
// ends cleanly even when the server has gone first, as when the user's session ends.
#include <gtest/gtest.h>

#include <XServer.h>

#include "D3DApplication/XServer.h"

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using d3dapptest::XServer;

class MonitorPowerTest : public ::testing::Test {
protected:
    void SetUp() override { QM_REQUIRE_XVFB(m_Server); }

    XServer m_Server{640, 480};
};

TEST_F(MonitorPowerTest, AProcessThatChangedNothingEndsCleanlyAfterTheServerHasGone)
{
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    int go[2];
    ASSERT_EQ(0, pipe(go));
    const pid_t child = fork();
    if (child == 0) {
        setenv("DISPLAY", m_Server.Name().c_str(), 1);
        unsigned long idle = 0;
        const char answer = qmpower::XIdleMilliseconds(idle) ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        char byte = 0;
        (void)!read(go[0], &byte, 1);
        std::exit(0);
    }
    char answer = 0;
    ASSERT_EQ(1, read(ready[0], &answer, 1));
    EXPECT_EQ('y', answer) << "the idle time came from the server";
    m_Server.Stop();
    ASSERT_EQ(1, write(go[1], "x", 1));
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        close(fd);
}

} // namespace
