// The crash report dialog on an X server: the user sends the report with Enter or turns it
// away with Escape; a build that cannot send shows one button; the process ends with code
// 1 every way.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "CrashReport.h"
#include "CrashReportMailServer.h"
#include "TempFolder.h"
#include "XServer.h"

namespace {

std::string g_SentMarker;

void MarkReportSent() { WriteFile(g_SentMarker, "sent"); }

class CrashReportDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_X.Running());
        m_Folder.Write("Quellmoor 3D Screensaver.log", "a log line\n");
        m_Folder.Write("minidump.dmp", "Quellmoor crash dump 1\nsignal: 11 SIGSEGV code 1\n");
        g_SentMarker = m_Folder / "sent";
    }

    // Shows the dialog in a child process. Without a server the build's own settings stand:
    // nothing configured.
    pid_t ShowDialog(const LoopbackSmtpServer* server)
    {
        const pid_t child = fork();
        if (child == 0) {
            setenv("DISPLAY", m_X.Name().c_str(), 1);
            if (server)
                SetCrashReportConfig(crashreporttest::MailConfig(m_Folder, server->HostAndPort()));
            ReportSentHandler = MarkReportSent;
            ShowCrashReportDialog({m_Folder / "Quellmoor 3D Screensaver.log", m_Folder / "minidump.dmp"});
        }
        return child;
    }

    // The child's exit code; -1 when it still waited after the given seconds (then ended).
    static int ExitCode(pid_t child, int seconds)
    {
        int status = 0;
        for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; ++waited) {
            if (waited == seconds * 10) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                return -1;
            }
            usleep(100 * 1000);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Shows the dialog, answers it with the key, returns the exit code.
    int AnswerDialog(const LoopbackSmtpServer* server, const char* key)
    {
        const pid_t child = ShowDialog(server);
        const Window dialog = m_X.WaitForWindow("Error");
        EXPECT_NE(dialog, 0u) << "no dialog came up";
        const std::string command =
            "DISPLAY=" + m_X.Name() + " xdotool windowfocus --sync " + std::to_string(dialog) + " key " + key;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        // A dialog that missed its key would wait forever.
        return ExitCode(child, 20);
    }

    d3dapptest::XServer m_X{800, 600};
    TempFolder m_Folder{"crashdialog"};
};

TEST_F(CrashReportDialogTest, EnterSendsTheReportAndRecordsTheDay)
{
    const auto server = crashreporttest::StartTlsMailServer(m_Folder, "server");
    ASSERT_TRUE(server && server->IsListening());
    EXPECT_EQ(AnswerDialog(server.get(), "Return"), 1);
    EXPECT_EQ(ReadFile(g_SentMarker), "sent");
    const auto mails = server->WaitForMails(1, 5000);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].find("filename=\"Quellmoor 3D Screensaver.txt\""), std::string::npos) << mails[0];
}

TEST_F(CrashReportDialogTest, AReportThatDoesNotGoOutIsNotRecorded)
{
    ASSERT_TRUE(crashreporttest::MakeCertificate(m_Folder, "server"));
    LoopbackSmtpServer plain(m_Folder / "plain");
    ASSERT_TRUE(plain.IsListening());
    EXPECT_EQ(AnswerDialog(&plain, "Return"), 1);
    EXPECT_FALSE(std::filesystem::exists(g_SentMarker));
    EXPECT_TRUE(plain.Mails().empty());
}

TEST_F(CrashReportDialogTest, EscapeSendsNothingAndRecordsNothing)
{
    const auto server = crashreporttest::StartTlsMailServer(m_Folder, "server");
    ASSERT_TRUE(server && server->IsListening());
    EXPECT_EQ(AnswerDialog(server.get(), "Escape"), 1);
    EXPECT_FALSE(std::filesystem::exists(g_SentMarker));
    EXPECT_TRUE(server->Mails().empty());
}

TEST_F(CrashReportDialogTest, WithoutMailSettingsEnterOnTheOneButtonEndsIt)
{
    EXPECT_EQ(AnswerDialog(nullptr, "Return"), 1);
    EXPECT_FALSE(std::filesystem::exists(g_SentMarker));
}

TEST_F(CrashReportDialogTest, WithoutADumpOfOursNoDialogComesUp)
{
    m_Folder.Write("minidump.dmp", "a stranger's file\n");
    // A dialog that came up would wait for an answer.
    EXPECT_EQ(ExitCode(ShowDialog(nullptr), 10), 1);
}

} // namespace
