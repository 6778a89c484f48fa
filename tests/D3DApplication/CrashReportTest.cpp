// The crash report's mail: how it is composed, and that it reaches a mail server only over TLS.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Utils/Base64.h"
#include "Utils/Log.h"
#include "CrashReport.h"
#include "CrashReportMailServer.h"
#include "SmtpMail.h"
#include "TempFolder.h"

namespace {

// The whole upload as libcurl would read it, through a buffer of the given size.
std::string Upload(CSmtpMail& mail, size_t bufferSize)
{
    // Calls the read callback until it returns 0, its sign that the mail is finished. The item
    // size is 1, so the returned count is also the number of bytes to append.
    std::string text;
    std::vector<char> buffer(bufferSize);
    for (size_t got; (got = CSmtpMail::ReadCallback(buffer.data(), 1, buffer.size(), &mail)) > 0;)
        text.append(buffer.data(), got);
    return text;
}

// Gives each test a new folder with a log, a file that is no dump of the program despite its name,
// and one that starts with the dump's first line.
class CrashReportMailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Folder.Write("Quellmoor 3D Screensaver.log", "a log line\n");
        // 100 bytes become 136 base64 characters, enough to need a second line in the mail.
        m_Folder.Write("minidump.dmp", std::string(100, 'd'));
        m_Folder.Write("ours.dmp", "Quellmoor crash dump 1\nsignal: 11 SIGSEGV code 1\n");
    }
    TempFolder m_Folder{"crashmail"};
};

// Pins the message byte for byte: header, one part per readable file, and the closing boundary
// with its two extra dashes.
TEST_F(CrashReportMailTest, TwoAttachmentsMakeAMultipartMessage)
{
    CSmtpMail mail;
    mail.SetRecipient("support@example.org");
    mail.SetSender("Crash Reporter", "Crash_Reporter@example.org");
    mail.SetSubject("Crash report data");
    // The second argument is the name the recipient sees, which may differ from the file's own.
    mail.AddAttachment(m_Folder / "Quellmoor 3D Screensaver.log", "Quellmoor 3D Screensaver.txt");
    // With an empty name the attachment goes by its file name, "minidump.dmp".
    mail.AddAttachment(m_Folder / "minidump.dmp", "");
    // A file that cannot be read adds no part, so the expected text holds just two.
    mail.AddAttachment(m_Folder / "missing.dmp", "missing.dmp");
    // Encoded here as one unbroken string; the expected text below breaks it after 72 characters,
    // as the mail does.
    const std::string dump = Base64Encode(std::string(100, 'd').data(), 100);
    const std::string expected = "To: <support@example.org>\r\n"
                                 "From: Crash Reporter <Crash_Reporter@example.org>\r\n"
                                 "Subject: Crash report data\r\n"
                                 "Content-Type: multipart/mixed; boundary=\"==cd42448edf10bca4640bc7d6365e1961==\"\r\n"
                                 "\r\n"
                                 "--==cd42448edf10bca4640bc7d6365e1961==\r\n"
                                 "Content-Type: application/x-msdownload; name=\"Quellmoor 3D Screensaver.txt\"\r\n"
                                 "Content-Transfer-Encoding: base64\r\n"
                                 "Content-Disposition: attachment; filename=\"Quellmoor 3D Screensaver.txt\"\r\n\r\n"
                                 "YSBsb2cgbGluZQo=\r\n"
                                 "\r\n\r\n"
                                 "--==cd42448edf10bca4640bc7d6365e1961==\r\n"
                                 "Content-Type: application/x-msdownload; name=\"minidump.dmp\"\r\n"
                                 "Content-Transfer-Encoding: base64\r\n"
                                 "Content-Disposition: attachment; filename=\"minidump.dmp\"\r\n\r\n" +
                                 dump.substr(0, 72) + "\r\n" + dump.substr(72) + "\r\n" +
                                 "\r\n\r\n"
                                 "--==cd42448edf10bca4640bc7d6365e1961==--\r\n";
    // A buffer smaller than the lines hands them over in pieces.
    EXPECT_EQ(Upload(mail, 7), expected);
    // Confirms the split used above: 136 characters make one full line of 72 and a rest of 64.
    EXPECT_EQ(dump.size() - 72, 64u);
}

// When every attachment is refused, the mail consists of the header and the blank line that ends
// it, with no content type and no boundary.
TEST_F(CrashReportMailTest, WithoutAReadableAttachmentTheMailIsStillWhole)
{
    CSmtpMail mail;
    mail.SetRecipient("support@example.org");
    mail.SetSubject("Crash report data");
    mail.AddAttachment(m_Folder / "missing.dmp", "missing.dmp");
    // Neither a FIFO (which would wait for a writer) nor a folder is read.
    ASSERT_EQ(mkfifo((m_Folder / "fifo.dmp").c_str(), 0600), 0);
    std::filesystem::create_directory(m_Folder.Path() / "folder.dmp");
    // The log is shared by the whole process, so its length is noted here and only the text added
    // after it is searched.
    const size_t logged = MainLog.GetText().size();
    mail.AddAttachment(m_Folder / "fifo.dmp", "fifo.dmp");
    mail.AddAttachment(m_Folder / "folder.dmp", "folder.dmp");
    EXPECT_EQ(Upload(mail, 4096), "To: <support@example.org>\r\nSubject: Crash report data\r\n\r\n");
    const std::string log = MainLog.GetText().substr(logged);
    for (const char* name : {"fifo.dmp", "folder.dmp"})
        EXPECT_NE(log.find("Error: the file \"" + m_Folder / name + "\" is not a regular file"), std::string::npos)
            << log;
}

// The decision rests on the file's first line and on its being a regular file, not on its name.
TEST_F(CrashReportMailTest, OnlyADumpOfOursIsTakenForOne)
{
    // The link leads to a genuine dump and is still refused, so links are not followed.
    std::filesystem::create_symlink(m_Folder / "ours.dmp", m_Folder / "link.dmp");
    // The first line may end with the file instead of a line break.
    m_Folder.Write("bare.dmp", "Quellmoor crash dump 1");
    // Starts with the same characters as a genuine dump, but the line goes on: comparing only the
    // prefix would accept "1" in "10".
    m_Folder.Write("longer.dmp", "Quellmoor crash dump 10\n");
    // Nobody writes to this FIFO, so a check that opened it in blocking mode to read would hang
    // the test.
    ASSERT_EQ(mkfifo((m_Folder / "fifo.dmp").c_str(), 0600), 0);
    struct Case {
        const char* name;
        bool ours;
    };
    for (const Case c :
         {Case{"ours.dmp", true}, Case{"bare.dmp", true}, Case{"longer.dmp", false}, Case{"minidump.dmp", false},
          Case{"link.dmp", false}, Case{"missing.dmp", false}, Case{"fifo.dmp", false}})
        EXPECT_EQ(IsOurDump(m_Folder / c.name), c.ours) << c.name;
}

// A single file needs no boundary: its content type stands directly among the mail's header lines.
TEST_F(CrashReportMailTest, OneAttachmentIsPartOfTheHeader)
{
    CSmtpMail mail;
    mail.SetRecipient("support@example.org");
    mail.AddAttachment(m_Folder / "minidump.dmp", "minidump.dmp");
    const std::string upload = Upload(mail, 4096);
    EXPECT_EQ(upload.find("multipart"), std::string::npos) << upload;
    EXPECT_EQ(upload.find("--=="), std::string::npos) << upload;
    // rfind with position 0 can match only at the very start, so this tests what the upload begins
    // with.
    EXPECT_EQ(upload.rfind(
                  "To: <support@example.org>\r\nContent-Type: application/x-msdownload; name=\"minidump.dmp\"\r\n", 0),
              0u)
        << upload;
}

// Adds what a real sending needs: settings that trust the folder's "server" certificate, and a
// list of files as a crash would leave them.
class CrashReportSendTest : public CrashReportMailTest {
protected:
    CrashReportConfig ConfigFor(const std::string& host) const { return crashreporttest::MailConfig(m_Folder, host); }
    std::vector<std::string> Attachments() const
    {
        // The last file is no dump of the program; SendCrashReport has to drop it by itself.
        return {m_Folder / "Quellmoor 3D Screensaver.log", m_Folder / "ours.dmp", m_Folder / "minidump.dmp"};
    }
};

TEST_F(CrashReportSendTest, TheReportIsMailedOverStartTlsWithTheLogAsText)
{
    const auto server = crashreporttest::StartTlsMailServer(m_Folder, "server");
    // The pointer is null when the certificate could not be made, so it is tested before the
    // server is asked.
    ASSERT_TRUE(server && server->IsListening());
    EXPECT_TRUE(SendCrashReport(Attachments(), ConfigFor(server->HostAndPort())));
    const std::vector<std::string> mails = server->WaitForMails(1, 5000);
    ASSERT_EQ(mails.size(), 1u);
    const std::string& mail = mails[0];
    // The envelope names the sender the header names; a dump not of ours stays out.
    EXPECT_NE(mail.find("X-MailFrom: Crash_Reporter@example.net"), std::string::npos) << mail;
    EXPECT_NE(mail.find("filename=\"ours.dmp\""), std::string::npos) << mail;
    EXPECT_NE(mail.find("From: Crash Reporter <Crash_Reporter@example.net>"), std::string::npos) << mail;
    EXPECT_NE(mail.find("Subject: Crash report data"), std::string::npos) << mail;
    EXPECT_NE(mail.find("filename=\"Quellmoor 3D Screensaver.txt\""), std::string::npos) << mail;
    // "ours.dmp" is attached and this one is not, although both were passed in: the content
    // decides.
    EXPECT_EQ(mail.find("filename=\"minidump.dmp\""), std::string::npos) << mail;
    // This is "a log line\n" in base64: 11 bytes give 16 characters, the last one padding.
    EXPECT_NE(mail.find("YSBsb2cgbGluZQo="), std::string::npos) << mail;
}

TEST_F(CrashReportSendTest, NothingIsSentInPlainTextOrToAnUntrustedServer)
{
    // The trusted certificate is at hand: only the missing TLS turns the plain server away.
    ASSERT_TRUE(crashreporttest::MakeCertificate(m_Folder, "server"));
    // Built without a certificate and key, so it has no TLS to offer and the sender must give up
    // before handing over the mail.
    LoopbackSmtpServer plain(m_Folder / "plain");
    ASSERT_TRUE(plain.IsListening());
    EXPECT_FALSE(SendCrashReport(Attachments(), ConfigFor(plain.HostAndPort())));
    EXPECT_TRUE(plain.Mails().empty());

    // This server does speak TLS, and its certificate is also made for 127.0.0.1. ConfigFor still
    // trusts only "server.pem", so the refusal comes from the unknown certificate and not from a
    // wrong address.
    const auto stranger = crashreporttest::StartTlsMailServer(m_Folder, "stranger");
    ASSERT_TRUE(stranger && stranger->IsListening());
    EXPECT_FALSE(SendCrashReport(Attachments(), ConfigFor(stranger->HostAndPort())));
    EXPECT_TRUE(stranger->Mails().empty());
}

TEST_F(CrashReportSendTest, WithoutTheBuildsMailSettingsNothingIsSent)
{
    // All settings are filled in first, so that the cleared host is the one thing that prevents
    // sending.
    CrashReportConfig config = ConfigFor("127.0.0.1:1");
    config.strMailHost.clear();
    EXPECT_FALSE(SendCrashReport(Attachments(), config));
}

} // namespace

namespace {

// What the dialog offers: sending only where the build can send; otherwise the saved files
// and one button, so that no choice promises what cannot happen.
TEST(CrashReportPromptTest, SendingIsOfferedOnlyWhenTheBuildCanSend)
{
    // The prompt only shows these paths; the test creates no such files.
    const std::vector<std::string> paths = {"/home/u/.local/state/quellmoor/Quellmoor 3D Screensaver.log",
                                            "/run/user/1/quellmoor/minidump.dmp"};
    // No trusted certificates are set, and sending is offered all the same: the offer does not
    // depend on them.
    CrashReportConfig configured;
    configured.strRecipient = "support@example.org";
    configured.strSenderName = "Crash Reporter";
    configured.strSenderDomain = "example.net";
    configured.strMailHost = "mail.example.org";

    const CrashReportPrompt offer = MakeCrashReportPrompt(paths, configured);
    ASSERT_EQ(offer.Buttons.size(), 2u);
    EXPECT_STREQ(offer.Buttons[1].text, "Send Error Report");
    EXPECT_NE(offer.strText.find("support@example.org"), std::string::npos) << offer.strText;

    // Each round blanks one setting through a pointer to member. Any one of the three missing is
    // enough to withdraw the offer.
    for (std::string CrashReportConfig::*missing :
         {&CrashReportConfig::strRecipient, &CrashReportConfig::strMailHost, &CrashReportConfig::strSenderDomain}) {
        // A new copy each round, so that the settings blanked earlier are whole again.
        CrashReportConfig incomplete = configured;
        incomplete.*missing = "";
        const CrashReportPrompt told = MakeCrashReportPrompt(paths, incomplete);
        ASSERT_EQ(told.Buttons.size(), 1u);
        EXPECT_STREQ(told.Buttons[0].text, "OK");
        // Closing the window gives the same answer as the single button.
        EXPECT_EQ(told.iCloseId, told.Buttons[0].id);
        // Since nothing will be mailed, the text has to tell the user where each saved file is.
        for (const std::string& path : paths)
            EXPECT_NE(told.strText.find(path), std::string::npos) << told.strText;
        EXPECT_EQ(told.strText.find("send"), std::string::npos) << told.strText;
    }
}

} // namespace
