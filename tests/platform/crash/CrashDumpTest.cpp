// Fatal signals reach the installed filter, which writes the dump; each case runs in a
// child process (death tests), since the crash ends it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "TempFolder.h"
#include "dbghelp.h"

namespace {

std::string g_DumpPath;

LONG WriteDumpAndHandle(PEXCEPTION_POINTERS pointers)
{
    HANDLE file = CreateFileA(g_DumpPath.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return EXCEPTION_CONTINUE_SEARCH;
    MINIDUMP_EXCEPTION_INFORMATION information = {GetCurrentThreadId(), pointers, FALSE};
    BOOL written = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, &information,
                                     nullptr, nullptr);
    CloseHandle(file);
    return written ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH;
}

LONG KeepSearching(PEXCEPTION_POINTERS) { return EXCEPTION_CONTINUE_SEARCH; }

// Not inlined, so that the backtrace has a frame of its own to find.
__attribute__((noinline)) void WriteThroughABadPointer()
{
    // Through a volatile address, so the compiler cannot see the fault coming.
    volatile uintptr_t address = 0x10;
    *reinterpret_cast<volatile int*>(address) = 1;
}

class CrashDumpTest : public ::testing::Test {
protected:
    // The children are forked, not started again, so they write where the parent reads.
    void SetUp() override { g_DumpPath = m_Folder / "minidump.dmp"; }
    std::string Dump() const { return ReadFile(g_DumpPath); }

    TempFolder m_Folder{"crash"};
};

TEST_F(CrashDumpTest, AFaultIsDumpedWithItsAddressRegistersBacktraceMapsAndBuildId)
{
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(WriteDumpAndHandle);
            WriteThroughABadPointer();
        },
        ::testing::ExitedWithCode(1), "");
    const std::string dump = Dump();
    EXPECT_EQ(dump.rfind("Quellmoor crash dump 1\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("signal: 11 SIGSEGV"), std::string::npos) << dump;
    EXPECT_NE(dump.find("exception: 0xc0000005 at 0x"), std::string::npos) << dump;
    EXPECT_NE(dump.find("address: 0x10\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  rip 0x"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  #2 0x"), std::string::npos) << "the fault, its caller and theirs:\n" << dump;
    EXPECT_NE(dump.find("WriteThroughABadPointer"), std::string::npos) << "the faulting function is named:\n" << dump;
    EXPECT_NE(dump.find("crash_tests"), std::string::npos) << "the program's own mapping:\n" << dump;
    EXPECT_EQ(dump.find("build id: \n"), std::string::npos) << "no build id:\n" << dump;
}

TEST_F(CrashDumpTest, TheSignalsMapToTheirExceptionCodes)
{
    struct Case {
        int signal;
        const char* expected;
    };
    for (const Case c : {Case{SIGABRT, "exception: 0x40000015"}, Case{SIGFPE, "exception: 0xc0000094"},
                         Case{SIGILL, "exception: 0xc000001d"}, Case{SIGBUS, "exception: 0xc0000005"}}) {
        SCOPED_TRACE(c.signal);
        EXPECT_EXIT(
            {
                SetUnhandledExceptionFilter(WriteDumpAndHandle);
                raise(c.signal);
            },
            ::testing::ExitedWithCode(1), "");
        EXPECT_NE(Dump().find(c.expected), std::string::npos) << Dump();
    }
}

TEST_F(CrashDumpTest, AFilterThatKeepsSearchingLeavesTheSignalItsDefaultCourse)
{
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(KeepSearching);
            WriteThroughABadPointer();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(KeepSearching);
            abort();
        },
        ::testing::KilledBySignal(SIGABRT), "");
}

TEST_F(CrashDumpTest, AnUnwritableDumpIsAFailureNotACrash)
{
    const HANDLE nowhere =
        CreateFileA((m_Folder / "missing/minidump.dmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(nowhere, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), nowhere, MiniDumpNormal, nullptr,
                                   nullptr, nullptr));
    EXPECT_FALSE(CloseHandle(nowhere));
}

TEST_F(CrashDumpTest, WithoutExceptionInformationTheCallingThreadIsDumped)
{
    HANDLE file = CreateFileA(g_DumpPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(
        MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, nullptr, nullptr, nullptr));
    EXPECT_TRUE(CloseHandle(file));
    const std::string dump = Dump();
    EXPECT_EQ(dump.find("signal:"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  #1 0x"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\nmaps:\n"), std::string::npos) << dump;
}

} // namespace
