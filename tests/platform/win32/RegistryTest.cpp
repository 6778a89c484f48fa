/*
 * Runs the registry calls of windows.h against text files in a temporary folder and checks their
 * results, the bytes on disk and the messages logged. The fixture points QUELLMOOR_REGISTRY_DIR at
 * its own folder before a test body runs, so keys under HKEY_LOCAL_MACHINE end up in machine.reg
 * and those under HKEY_CURRENT_USER in user.reg there. Some tests write through the API and then
 * inspect the file, others plant a file and read it through the API, and a few hand text straight
 * to ParseHive. Two tests also set QUELLMOOR_SYSTEM_DIR, which puts a second hive behind the
 * user's own.
 */
#include <windows.h>

#include "PlatformLog.h"
#include "RefusedFiles.h"
#include "RegistryText.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Three levels deep, so creating it in an empty hive also has to create Software and Tarnwick on
// the way.
const char kProductKey[] = "Software\\Tarnwick\\Quellmoor 3D Screensaver";

// Copies exactly the characters of the string and adds no terminator. Data with NULs inside needs
// a std::string built with an explicit length, since a plain literal would be cut at the first
// NUL.
std::vector<BYTE> Bytes(const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); }

// Gives each test an empty registry folder and an empty message log. Test bodies own the handles
// they open and close them themselves.
class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder differs from test to test, so the variable is set again before the body makes
        // its first registry call.
        setenv("QUELLMOOR_REGISTRY_DIR", m_folder.c_str(), 1);
        // The string is static and outlives the fixture object, so text from the previous test
        // would still be in it.
        s_messages.clear();
        // The lambda can append to s_messages without capturing anything because that member is
        // static. Messages are joined as they come, with no separator added here, so the tests
        // that count newlines rely on each message bringing its own.
        QmSetPlatformLogHook([](const char* message) { s_messages += message; });
    }

    void TearDown() override
    {
        // Takes the hook away so that nothing logged after this test lands in s_messages.
        QmSetPlatformLogHook(nullptr);
        unsetenv("QUELLMOOR_REGISTRY_DIR");
    }

    // Creates the key, or opens it if it is there already. It uses EXPECT since ASSERT cannot be
    // used in a function that returns a value, so after a failure the caller goes on with whatever
    // handle came back, null at first.
    HKEY Create(HKEY root, const char* path, REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }

    // The value's type and exact data, or type REG_NONE and "missing".
    std::pair<DWORD, std::vector<BYTE>> Query(HKEY key, const char* name)
    {
        // The first call passes no buffer and only asks for the type and size. The second fetches
        // the data.
        DWORD type = REG_NONE;
        DWORD size = 0;
        if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return {REG_NONE, Bytes("missing")};
        // The spare byte keeps data() usable for an empty value. The second call is still told the
        // exact size, so for "3: de" the vector has 6 bytes, the call may fill 5, and the resize
        // drops the sixth. A terminator added by the call therefore cannot slip into the result.
        std::vector<BYTE> data(size + 1, 0xCC);
        EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, data.data(), &size), ERROR_SUCCESS);
        data.resize(size);
        return {type, data};
    }

    TempFolder m_scratch;
    // Bound to the path held by m_scratch, which therefore has to be declared before it.
    const fs::path& m_folder = m_scratch.Path();
    static std::string s_messages;
};

std::string Registry::s_messages;

// Sets one value of each shape, closes the key, and expects type and bytes back unchanged through
// a fresh handle. Short is a REG_DWORD of only two bytes, which must keep both its type and its
// odd length. The file's text is checked afterwards.
TEST_F(Registry, RoundTripsEveryValueTypeThroughTheFile)
{
    std::vector<BYTE> everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.push_back(static_cast<BYTE>(i));
    // The table holds this number as its bytes in memory, EF BE AD DE on a little-endian machine,
    // while the file is expected to spell it as dword:deadbeef.
    const DWORD number = 0xDEADBEEF;
    const struct {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
    } cases[] = {
        {"Language", REG_SZ, Bytes("3: de")}, // written without its NUL, as the settings are
        {"Terminated", REG_SZ, Bytes(std::string("text\0", 5))},
        {"Empty", REG_SZ, {}},
        {"Count", REG_DWORD,
         std::vector<BYTE>(reinterpret_cast<const BYTE*>(&number), reinterpret_cast<const BYTE*>(&number) + 4)},
        {"Blob", REG_BINARY, everyByte},
        {"List", REG_MULTI_SZ, Bytes(std::string("a.ogg\0b c.ogg\0\0", 15))},
        {"Expand", REG_EXPAND_SZ, Bytes(std::string("%TEMP%\\x\0", 9))},
        {"", REG_SZ, Bytes("default")},
        {"Short", REG_DWORD, Bytes("ab")},
    };
    HKEY key = Create(HKEY_LOCAL_MACHINE, kProductKey);
    for (const auto& c : cases)
        ASSERT_EQ(RegSetValueExA(key, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
    RegCloseKey(key);

    // Opened with KEY_WOW64_64KEY although it was created without it. The flag must be accepted
    // and lead to the same key.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ | KEY_WOW64_64KEY, &key), ERROR_SUCCESS);
    for (const auto& c : cases) {
        const auto [type, data] = Query(key, c.name);
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(data, c.data) << c.name;
    }
    // Enumeration gives the values in the order they were first set.
    for (DWORD i = 0; i < std::size(cases); ++i) {
        char name[64];
        // Reset in every round, because the call uses this variable both for the buffer's size and
        // for the length of the name it returns.
        DWORD nameSize = sizeof(name);
        ASSERT_EQ(RegEnumValueA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
        EXPECT_STREQ(name, cases[i].name);
    }
    RegCloseKey(key);

    const std::string text = ReadFile(m_folder / "machine.reg");
    // Software has no values of its own but still gets a section, directly after the header,
    // because it was created as a parent of the product key.
    EXPECT_TRUE(std::regex_search(
        text, std::regex("^REGEDIT4\n; change [0-9a-f]{16}\n\n\\[HKEY_LOCAL_MACHINE\\\\Software\\]\n")))
        << text;
    // The seven characters are a newline, the five of "; end" and the final newline.
    EXPECT_EQ(text.substr(text.size() - 7), "\n; end\n");
    // A NUL that was part of the data is written as \0, so Terminated and a value stored without
    // its NUL stay distinguishable in the file.
    EXPECT_NE(text.find("\n[HKEY_LOCAL_MACHINE\\Software\\Tarnwick\\Quellmoor 3D Screensaver]\n"
                        "\"Language\"=\"3: de\"\n\"Terminated\"=\"text\\0\"\n\"Empty\"=\"\"\n"
                        "\"Count\"=dword:deadbeef\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n@=\"default\"\n"), std::string::npos);
    // Writing to one root must not create the other root's file.
    EXPECT_FALSE(fs::exists(m_folder / "user.reg"));
}

// Puts characters that the file format uses itself into both a name and its data, then checks that
// they come back unchanged and how they are spelled on disk.
TEST_F(Registry, EscapesQuotesBackslashesAndLineBreaks)
{
    const char raw[] = "say \"hi\"\\path\\\nnext\r\tline\x01\x7f\xe9[x]=y\0end";
    // Taking one off sizeof drops only the closing NUL of the literal. The one before "end" stays
    // part of the data.
    const std::string awkward(raw, sizeof(raw) - 1);
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    ASSERT_EQ(
        RegSetValueExA(key, "Odd \"name\"\\=x", 0, REG_SZ, Bytes(awkward).data(), static_cast<DWORD>(awkward.size())),
        ERROR_SUCCESS);
    // Asked for in another case than it was set in, since value names are matched without regard
    // to case.
    EXPECT_EQ(Query(key, "odd \"NAME\"\\=X").second, Bytes(awkward));
    RegCloseKey(key);

    // The path Software, Microsoft, Windows, CurrentVersion, Run makes the five keys, so the count
    // is 2 + 5 * 2 + 1 + 2 = 15. A line break from the value written as it stands would make it
    // 16.
    const std::string text = ReadFile(m_folder / "user.reg");
    // The header and change line, five keys with a blank line before each, the one
    // value on one line, and the end line after a blank one.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 15) << text;
    // Control characters are spelled as escapes, with \x01 and \x7f in hexadecimal, while the byte
    // E9 and the characters [ ] = go into the file unchanged.
    EXPECT_NE(
        text.find(
            "\"Odd \\\"name\\\"\\\\=x\"=\"say \\\"hi\\\"\\\\path\\\\\\nnext\\r\\tline\\x01\\x7f\xe9[x]=y\\0end\""),
        std::string::npos)
        << text;
}

TEST_F(Registry, KeepsSubkeysAndDeletesOnlyEmptyOnes)
{
    // The first path also creates a and b, so the last one only opens a key that exists. It must
    // not add a second b or lose the d below it.
    for (const char* path : {"Software\\a\\b\\d", "Software\\a\\C", "Software\\a\\b"})
        RegCloseKey(Create(HKEY_LOCAL_MACHINE, path));

    HKEY a = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\A", 0, KEY_READ, &a), ERROR_SUCCESS);
    std::vector<std::string> names;
    char name[16];
    for (DWORD i = 0; RegEnumKeyA(a, i, name, sizeof(name)) == ERROR_SUCCESS; ++i)
        names.push_back(name);
    // The names keep the case they were created in and are listed without regard to it. Plain byte
    // order would put C before b.
    EXPECT_EQ(names, (std::vector<std::string>{"b", "C"}));
    // values starts at 7 so that the expected 0 has to be written by the call.
    DWORD subKeys = 0, values = 7, longest = 0;
    ASSERT_EQ(RegQueryInfoKeyA(a, nullptr, nullptr, nullptr, &subKeys, &longest, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    // Only direct subkeys count. The key d lies one level further down and is left out.
    EXPECT_EQ(subKeys, 2u);
    EXPECT_EQ(values, 0u);
    EXPECT_EQ(longest, 1u);

    // b still holds d, so it is refused until d is gone. The deletions work through a handle
    // opened with KEY_READ, and a path of several levels such as B\D is accepted relative to it.
    EXPECT_EQ(RegDeleteKeyA(a, "b"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(a, "B\\D"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(a, "b"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(a, "b"), ERROR_FILE_NOT_FOUND);
    DWORD disposition = 0;
    HKEY c = nullptr;
    ASSERT_EQ(RegCreateKeyExA(a, "c", 0, nullptr, 0, KEY_READ, nullptr, &c, &disposition), ERROR_SUCCESS);
    // Asking for c must find C. A lookup that minded the case would report a new key here.
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    RegCloseKey(c);
    RegCloseKey(a);
}

// Walks through the error codes callers rely on to tell a missing name, a buffer that is too
// small, a lack of access and a dead handle apart.
TEST_F(Registry, ReportsMissingNamesSmallBuffersAndWrongHandles)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    key = Create(HKEY_LOCAL_MACHINE, kProductKey);
    const std::string text = "2: 1024";
    ASSERT_EQ(RegSetValueExA(key, "ModeWidth", 0, REG_SZ, Bytes(text).data(), 7), ERROR_SUCCESS);

    // With no buffer and no size the query is a plain test of whether the value exists.
    EXPECT_EQ(RegQueryValueExA(key, "ModeHeight", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    BYTE small[4];
    DWORD size = sizeof(small);
    EXPECT_EQ(RegQueryValueExA(key, "ModeWidth", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    // The call fails for the 4-byte buffer but still reports the 7 bytes needed, so a caller can
    // allocate and try again.
    EXPECT_EQ(size, 7u);
    char name[4];
    DWORD nameSize = sizeof(name);
    EXPECT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    // Set back because the failed call may have changed it. Index 1 lies past the only value, and
    // that has to be reported ahead of any complaint about the small buffer.
    nameSize = sizeof(name);
    EXPECT_EQ(RegEnumValueA(key, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegDeleteValueA(key, "ModeHeight"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(key, "MODEWIDTH"), ERROR_SUCCESS);
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    // The key was opened with KEY_READ, so setting a value is denied although the same key took
    // one through the earlier handle.
    EXPECT_EQ(RegSetValueExA(key, "x", 0, REG_SZ, Bytes(text).data(), 7), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    // A second close and any later use of the closed handle must give an error instead of reaching
    // freed state.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(key, "x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    // HKEY_USERS is not among the roots served here, so it is answered like a bad handle and not
    // like a missing key.
    EXPECT_EQ(RegOpenKeyExA(HKEY_USERS, "x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
}

// The deletion goes through the root while key is still open. The handle stays valid and can be
// closed, but reads and writes report ERROR_KEY_DELETED, so a write cannot bring the key back
// unnoticed.
TEST_F(Registry, AKeyDeletedByAnotherWriterIsReported)
{
    HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Gone");
    ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Gone"), ERROR_SUCCESS);
    const BYTE one = 1;
    EXPECT_EQ(RegSetValueExA(key, "x", 0, REG_BINARY, &one, 1), ERROR_KEY_DELETED);
    EXPECT_EQ(RegQueryValueExA(key, "x", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    RegCloseKey(key);
}

// Two child processes each write 25 values to the shared key and the same 25 to a subkey of their
// own, 100 writes to one machine.reg. A writer that saved a stale copy of the file would wipe out
// values of the other, and the parent would miss them afterwards.
TEST_F(Registry, TwoProcessesWritingAtOnceLoseNothing)
{
    // Made before the fork, since the children only open this key and would fail if it were
    // missing.
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, kProductKey));
    constexpr int kWriters = 2;
    constexpr int kValues = 25;
    std::vector<pid_t> children;
    for (int writer = 0; writer < kWriters; ++writer) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // A failed assertion in the child would be recorded in its own copy of the test state and
        // never reach the parent. The child therefore gathers its result in ok, which stops the
        // work at the first error, and hands it over as the exit code.
        if (child == 0) {
            const std::string subPath = std::string(kProductKey) + "\\Writer" + std::to_string(writer);
            HKEY key = nullptr;
            HKEY sub = nullptr;
            bool ok = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_WRITE, &key) == ERROR_SUCCESS &&
                      RegCreateKeyExA(HKEY_LOCAL_MACHINE, subPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &sub,
                                      nullptr) == ERROR_SUCCESS;
            for (int i = 0; ok && i < kValues; ++i) {
                const std::string name = "Writer" + std::to_string(writer) + "Value" + std::to_string(i);
                // Writer 0 stores 0 to 24 and writer 1 stores 1000 to 1024, so a value that ended
                // up under the other writer's name would show.
                const DWORD value = static_cast<DWORD>(writer * 1000 + i);
                for (HKEY target : {key, sub})
                    ok = ok && RegSetValueExA(target, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                              sizeof(value)) == ERROR_SUCCESS;
            }
            // _exit skips destructors and exit handlers, so the child does not tear down the
            // fixture or the test program it was copied from.
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    // Both children have to be finished before anything is read back. WIFEXITED comes first
    // because the exit status means nothing for a child ended by a signal.
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    for (int writer = 0; writer < kWriters; ++writer) {
        for (const std::string& path :
             {std::string(kProductKey), std::string(kProductKey) + "\\Writer" + std::to_string(writer)}) {
            HKEY key = nullptr;
            ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
            for (int i = 0; i < kValues; ++i) {
                const std::string name = "Writer" + std::to_string(writer) + "Value" + std::to_string(i);
                DWORD value = 0;
                DWORD size = sizeof(value);
                ASSERT_EQ(RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                          ERROR_SUCCESS)
                    << path << " " << name;
                EXPECT_EQ(value, static_cast<DWORD>(writer * 1000 + i));
            }
            RegCloseKey(key);
        }
    }
    // Covers the messages of this process only, since each child adds to its own copy of
    // s_messages.
    EXPECT_EQ(s_messages, "");
}

// A file that does not parse must be renamed with its content untouched, reported once, and
// replaced by a hive that works.
TEST_F(Registry, MovesADamagedFileAsideAndReportsIt)
{
    // writeFirst chooses whether the first call to meet the damage creates a key or only opens
    // one, as both have to deal with it. The broken value has two digits after dword:, while the
    // writer puts eight.
    const struct {
        const char* what;
        std::string text;
        bool writeFirst;
    } cases[] = {
        {"not a registry file", "Hello\n", false},
        {"a broken value", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software]\n\"x\"=dword:12\n", true},
        {"a key of another hive", "REGEDIT4\n[HKEY_CURRENT_USER\\Software]\n", false},
        {"an unknown escape", "REGEDIT4\n[HKEY_LOCAL_MACHINE]\n\"x\"=\"a\\qb\"\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the moved files of the previous case too, so that the count of one below belongs
        // to this case alone.
        for (const auto& entry : fs::directory_iterator(m_folder))
            fs::remove(entry.path());
        s_messages.clear();
        WriteFile(m_folder / "machine.reg", c.text);

        HKEY key = nullptr;
        if (c.writeFirst) {
            key = Create(HKEY_LOCAL_MACHINE, "Software\\New");
        } else {
            // Once the damaged file has been moved away the hive counts as empty, so a read finds
            // no key rather than an access error.
            EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
            key = Create(HKEY_LOCAL_MACHINE, "Software\\New");
        }
        RegCloseKey(key);

        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            // rfind with position 0 only tries the start of the name, which makes it a prefix
            // test.
            if (entry.path().filename().string().rfind("machine.reg.corrupt-", 0) == 0)
                aside.push_back(entry.path());
        }
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadFile(aside[0]), c.text);
        EXPECT_NE(s_messages.find("ERROR: Registry file \"" + (m_folder / "machine.reg").string() + "\" is damaged"),
                  std::string::npos)
            << s_messages;
        EXPECT_NE(s_messages.find(aside[0].string()), std::string::npos) << s_messages;
        // One newline means one message, although several calls have touched the hive by now.
        EXPECT_EQ(std::count(s_messages.begin(), s_messages.end(), '\n'), 1) << s_messages;
        HKEY reopened = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\New", 0, KEY_READ, &reopened), ERROR_SUCCESS);
        RegCloseKey(reopened);
    }
}

// Files typed by hand have neither the change line nor the end line and may use CRLF line ends,
// comments and continued hex lines. They must be read without a complaint.
TEST_F(Registry, ReadsHandWrittenFiles)
{
    WriteFile(m_folder / "user.reg", "REGEDIT4\r\n"
                                     "; a comment\r\n"
                                     "\r\n"
                                     "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"
                                     "@=\"default\"\r\n"
                                     "\"Wallpaper\"=\"/home/x/a.jpg\"\r\n"
                                     "\"List\"=hex(7):61,00,\\\r\n"
                                     "  62,00,00\r\n"
                                     "\"Big\"=hex(b):01,00,00,00,00,00,00,00\r\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "control panel\\desktop", 0, KEY_READ, &key), ERROR_SUCCESS);
    // A null name asks for the key's default value, written as @ in the file.
    EXPECT_EQ(Query(key, nullptr).second, Bytes("default"));
    EXPECT_EQ(Query(key, "wallpaper").second, Bytes("/home/x/a.jpg"));
    // The backslash joins the two lines to 61 00 62 00 00, which is "a", "b" and the empty string
    // that ends the list.
    EXPECT_EQ(Query(key, "List"), std::make_pair(static_cast<DWORD>(REG_MULTI_SZ), Bytes(std::string("a\0b\0\0", 5))));
    EXPECT_EQ(Query(key, "Big").first, static_cast<DWORD>(REG_QWORD));
    RegCloseKey(key);
    EXPECT_EQ(s_messages, "");
}

// The data is stored as 6 bytes without a NUL. Since the buffer is filled with x beforehand, the
// string comparison only holds if the call itself wrote a NUL behind them, and the reported size
// must not count it.
TEST_F(Registry, StringsGetATerminatorWhenTheBufferHasRoom)
{
    HKEY key = Create(HKEY_LOCAL_MACHINE, kProductKey);
    ASSERT_EQ(RegSetValueExA(key, "AppPath", 0, REG_SZ, Bytes("/opt/q").data(), 6), ERROR_SUCCESS);
    char buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    DWORD size = sizeof(buffer);
    ASSERT_EQ(RegQueryValueExA(key, "AppPath", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    EXPECT_STREQ(buffer, "/opt/q");
    RegCloseKey(key);
}

// A hive that exists but cannot be read must make calls fail. Treating it as empty would let the
// next write replace the user's settings with a nearly empty file.
TEST_F(Registry, AHiveThatCannotBeReadIsNeverReplaced)
{
    HKEY key = Create(HKEY_LOCAL_MACHINE, kProductKey);
    ASSERT_EQ(RegSetValueExA(key, "Language", 0, REG_SZ, Bytes("3: de").data(), 5), ERROR_SUCCESS);
    RegCloseKey(key);
    const fs::path hive = m_folder / "machine.reg";
    const fs::path kept = m_folder / "kept.reg";
    // The real hive is moved out of the way so that each case can put its obstacle at the path,
    // and is moved back at the end.
    fs::rename(hive, kept);
    const struct {
        const char* what;
        std::function<void()> block;
    } cases[] = {
        {"a folder in its place", [&] { fs::create_directory(hive); }},
        {"a link that leads round in a circle", [&] { fs::create_symlink("machine.reg", hive); }},
        // Neither may stall the read or fill memory.
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(hive.c_str(), 0600), 0); }},
        {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", hive); }},
        {"a file beyond a settings file's size",
         [&] {
             fs::copy_file(kept, hive);
             // Stretches a good hive to 67108864 bytes by adding zeros. It must be refused for its
             // size and not be moved aside as damaged.
             fs::resize_file(hive, 64u << 20);
         }},
        // Root reads any file whatever its mode, so this case needs an ordinary user.
        {"a file without read permission",
         [&] {
             fs::copy_file(kept, hive);
             fs::permissions(hive, fs::perms::none);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "a file without read permission" && geteuid() == 0)
            continue;
        fs::remove_all(hive);
        c.block();
        s_messages.clear();
        HKEY opened = nullptr;
        // The answer is access denied and not file not found, which a caller would take for
        // settings that were never saved.
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &opened), ERROR_ACCESS_DENIED);
        // Creating a key is the call that would write the file, so it has to be refused as well,
        // with no temporary file left behind.
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Other", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &opened, nullptr),
                  ERROR_ACCESS_DENIED);
        EXPECT_NE(s_messages.find("ERROR: Registry file \"" + hive.string() + "\" exists but cannot be read"),
                  std::string::npos)
            << s_messages;
        EXPECT_FALSE(fs::exists(m_folder / "machine.reg.tmp"));
        // The path has to be free again, because the rename after the loop could not replace a
        // folder.
        fs::remove_all(hive);
    }
    // Once it can be read again, everything is still there.
    fs::rename(kept, hive);
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &opened), ERROR_SUCCESS);
    EXPECT_EQ(Query(opened, "Language").second, Bytes("3: de"));
    RegCloseKey(opened);
}

// Writes a hive of several value types, then damages its text at each possible position. Nothing
// shorter than the whole file and nothing with a raw NUL in it may parse.
TEST_F(Registry, EveryCutAndEveryStrayNulOfAWrittenFileIsRefused)
{
    HKEY key = Create(HKEY_LOCAL_MACHINE, kProductKey);
    const struct {
        const char* name;
        DWORD type;
        std::string data;
    } values[] = {
        {"Language", REG_SZ, "3: de"},
        {"Playlist", REG_SZ, "3: /music/a.ogg|/music/b.ogg"},
        {"Count", REG_DWORD, std::string("\x2a\0\0\0", 4)},
        {"Data", REG_BINARY, "\x01\x02\xff\x10\x20"},
    };
    for (const auto& v : values)
        ASSERT_EQ(RegSetValueExA(key, v.name, 0, v.type, Bytes(v.data).data(), static_cast<DWORD>(v.data.size())),
                  ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string text = ReadFile(m_folder / "machine.reg");
    win32::registry::Hive hive;
    std::string error;
    // The undamaged text has to parse first, otherwise the refusals below would prove nothing.
    ASSERT_TRUE(win32::registry::ParseHive(text, "HKEY_LOCAL_MACHINE", &hive, &error)) << error;
    // A cut between two values or keys leaves lines that are well formed by themselves, so the
    // missing end line has to give it away. The range runs from an empty text to one that lacks
    // only its last newline.
    for (std::size_t cut = 0; cut < text.size(); ++cut)
        EXPECT_FALSE(win32::registry::ParseHive(text.substr(0, cut), "HKEY_LOCAL_MACHINE", &hive, &error))
            << "cut after " << cut << " bytes: " << text.substr(0, cut);
    // Replacing keeps the length and inserting shifts the rest, so both a overwritten and an added
    // byte are covered. NULs inside data are written as escapes or hex, which is why a raw one
    // never belongs in the file.
    for (std::size_t at = 0; at < text.size(); ++at) {
        std::string replaced = text;
        replaced[at] = '\0';
        std::string inserted = text;
        inserted.insert(at, 1, '\0');
        EXPECT_FALSE(win32::registry::ParseHive(replaced, "HKEY_LOCAL_MACHINE", &hive, &error)) << "NUL at " << at;
        EXPECT_FALSE(win32::registry::ParseHive(inserted, "HKEY_LOCAL_MACHINE", &hive, &error)) << "NUL before " << at;
    }
}

// Deleting B leaves a, c, d. Setting b again puts it at the end, and setting C overwrites c where
// it stands and keeps the first spelling, which gives a, c, d, b.
TEST_F(Registry, ValuesKeepTheirOrderAndPlacesThroughDeletes)
{
    HKEY key = Create(HKEY_LOCAL_MACHINE, kProductKey);
    for (const char* name : {"a", "b", "c", "d"})
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, Bytes(name).data(), 1), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueA(key, "B"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "b", 0, REG_SZ, Bytes("again").data(), 5), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "C", 0, REG_SZ, Bytes("C").data(), 1), ERROR_SUCCESS);
    std::vector<std::string> order;
    char name[16];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof(name);
        if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        order.push_back(name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "d", "b"}));
    // The deletion moved c from index 2 to 1 and d from 3 to 2, so these lookups fail if names
    // still lead to the old places.
    EXPECT_EQ(Query(key, "c").second, Bytes("C"));
    EXPECT_EQ(Query(key, "d").second, Bytes("d"));
    EXPECT_EQ(Query(key, "b").second, Bytes("again"));
    RegCloseKey(key);
}

// Rewrites the file behind an open key and puts its time stamps back, so a cache that trusted
// inode and modification time would go on returning the old value.
TEST_F(Registry, AChangeHiddenBehindTheSameStampIsSeen)
{
    HKEY key = Create(HKEY_LOCAL_MACHINE, kProductKey);
    ASSERT_EQ(RegSetValueExA(key, "Language", 0, REG_SZ, Bytes("3: de").data(), 5), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "Language").second, Bytes("3: de")); // read once, and cached
    const fs::path hive = m_folder / "machine.reg";
    const std::string written = ReadFile(hive);
    // Keeps the access and modification times so they can be restored after each rewrite.
    struct stat before { };
    ASSERT_EQ(stat(hive.c_str(), &before), 0);
    // Another writer's file of the same size, in the same inode, within the same stamp:
    // a framed file with its own change id, and a hand-written one without.
    const std::string framed =
        std::regex_replace(written, std::regex("change [0-9a-f]{16}"), "change 0000000000000000");
    std::string changed = std::regex_replace(framed, std::regex("3: de"), "3: fr");
    // Built from changed by removing the change line of 26 characters and 6 more at the end, which
    // makes it 32 bytes shorter.
    std::string handWritten = std::regex_replace(changed, std::regex("; change 0000000000000000\n"), "");
    handWritten = std::regex_replace(handWritten, std::regex("\n; end\n$"), "\n");
    handWritten = std::regex_replace(handWritten, std::regex("3: fr"), "3: ru");
    for (const std::string& text : {changed, handWritten}) {
        {
            // Opening for both input and output keeps the file and its inode instead of truncating
            // it. The inner scope closes the stream, so the text is on disk before the size and
            // the stamps are set.
            std::fstream file(hive, std::ios::in | std::ios::out | std::ios::binary);
            file.write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        // Cuts off what is left of the longer text when the shorter hand-written one is put in.
        fs::resize_file(hive, text.size());
        const timespec stamps[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, hive.c_str(), stamps, 0), 0);
        const std::string language = text == changed ? "3: fr" : "3: ru";
        // Goes through the handle opened before the change, which has to notice the new content by
        // itself.
        EXPECT_EQ(Query(key, "Language").second, Bytes(language));
    }
    RegCloseKey(key);
}

TEST_F(Registry, KeysOfEveryShapeAreFoundAndListedOnce)
{
    using win32::registry::Hive;
    using win32::registry::ParseHive;
    // Deepest first, so no key's parent is listed before it; and neighbours whose
    // names sort around the "\" of a subtree.
    const std::string text = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\a\\x\\y\\z]\n\n[HKEY_LOCAL_MACHINE\\a!b]\n\n"
                             "[HKEY_LOCAL_MACHINE\\A\\W]\n\n[HKEY_LOCAL_MACHINE\\a]b]\n\n[HKEY_LOCAL_MACHINE\\ab]\n";
    // In plain byte order "!" comes before "\" while "]" and letters such as b come after it, so
    // a!b, a]b and ab lie around everything below a. Listing the subkeys must step over that
    // subtree without losing a neighbour.
    Hive hive;
    std::string error;
    ASSERT_TRUE(ParseHive(text, "HKEY_LOCAL_MACHINE", &hive, &error)) << error;
    const struct {
        const char* key;
        std::vector<std::string> subkeys;
    } cases[] = {
        {"", {"a", "a!b", "a]b", "ab"}}, {"a", {"W", "x"}}, {"A\\x", {"y"}}, {"a\\x\\y", {"z"}}, {"a\\x\\y\\z", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // a, a\x and a\x\y have no section of their own and exist only because a deeper key names
        // them. The key A\W belongs to the same a, which is listed once and in the spelling that
        // came first.
        ASSERT_NE(hive.FindKey(c.key), nullptr);
        EXPECT_EQ(hive.SubkeyNames(c.key), c.subkeys);
    }
}

// Checks the limit both in the API, which must refuse to create a deeper key, and in the parser,
// which must refuse a file that holds one.
TEST_F(Registry, KeysNestMostFiveHundredAndTwelveDeep)
{
    std::string deepest;
    // Builds k\k\k and so on, one k for each level below the root. For 512 levels that is 512
    // letters and 511 separators, 1023 characters.
    for (std::size_t level = 0; level < win32::registry::kMaxKeyDepth; ++level)
        deepest += (deepest.empty() ? "k" : "\\k");
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, deepest.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // The path passed is a single level, but it is counted from the depth of key, so the limit
    // applies to the whole path.
    EXPECT_EQ(RegCreateKeyExA(key, "k", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
    // The file so written reads back; one level more is refused as damage.
    const std::string text = ReadFile(m_folder / "machine.reg");
    win32::registry::Hive hive;
    std::string error;
    EXPECT_TRUE(win32::registry::ParseHive(text, "HKEY_LOCAL_MACHINE", &hive, &error)) << error;
    // Every section name ends in \k], so each key moves down one level and the deepest goes from
    // 512 to 513.
    const std::string deeper = std::regex_replace(text, std::regex("\\\\k\\]"), "\\k\\k]");
    EXPECT_FALSE(win32::registry::ParseHive(deeper, "HKEY_LOCAL_MACHINE", &hive, &error));
    EXPECT_NE(error.find("512 levels"), std::string::npos) << error;
}

} // namespace

namespace {

// The hive an installation ships in its folder: found by every user, behind their own values.
TEST_F(Registry, TheInstallationsHiveStandsBehindTheUsersOwn)
{
    TempFolder installation("installation");
    setenv("QUELLMOOR_SYSTEM_DIR", installation.Path().c_str(), 1);
    const std::string shipped = "REGEDIT4\n\n"
                                "[HKEY_LOCAL_MACHINE\\Software\\Tarnwick\\Quellmoor 3D Screensaver]\n"
                                "\"AppPath\"=\"/opt/q/lib/quellmoor\"\n"
                                "\"Shipped\"=\"installed\"\n";
    installation.Write("machine.reg", shipped);

    HKEY key = nullptr;
    // The user's own folder has no machine.reg yet, so this key can only come from the
    // installation.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "AppPath").second, Bytes("/opt/q/lib/quellmoor"));
    // A key only the installation holds takes the user's writes, into the user's own file.
    ASSERT_EQ(RegSetValueExA(key, "Shipped", 0, REG_SZ, reinterpret_cast<const BYTE*>("mine"), 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Own", 0, REG_SZ, reinterpret_cast<const BYTE*>("own"), 3), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "Shipped").second, Bytes("mine"));
    EXPECT_EQ(Query(key, "Own").second, Bytes("own"));
    // The product key now exists in both files. AppPath must still show through, so the two are
    // merged value by value and not key by key.
    EXPECT_EQ(Query(key, "AppPath").second, Bytes("/opt/q/lib/quellmoor"));
    RegCloseKey(key);
    EXPECT_EQ(ReadFile(installation / "machine.reg"), shipped);
    // Saving must write only what the user set. A copy of AppPath in the user's file would hide a
    // later change in the installation.
    EXPECT_EQ(ReadFile(m_folder / "machine.reg").find("AppPath"), std::string::npos);

    // A damaged installation file is passed over and reported; the user's values still read.
    installation.Write("machine.reg", "not a hive\n");
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    // With the installation's file unreadable its values are gone, while the user's own remain.
    EXPECT_EQ(Query(key, "AppPath").first, static_cast<DWORD>(REG_NONE));
    EXPECT_EQ(Query(key, "Own").second, Bytes("own"));
    RegCloseKey(key);
    EXPECT_NE(s_messages.find("installation's registry file"), std::string::npos) << s_messages;
    // The user's damaged file is moved aside, but the installation's stays where it is, byte for
    // byte.
    EXPECT_EQ(ReadFile(installation / "machine.reg"), "not a hive\n");
    // TearDown only clears the variable for the user's folder, so this one is cleared here to keep
    // it from later tests.
    unsetenv("QUELLMOOR_SYSTEM_DIR");
}

// An installation's hive that is no regular file of a hive's size is passed over at once,
// said once however often the settings are read; one put right in its place is read.
TEST_F(Registry, AnInstallationsHiveThatIsNoRegularFileIsPassedOverAndSaidOnce)
{
    TempFolder installation("installation");
    setenv("QUELLMOOR_SYSTEM_DIR", installation.Path().c_str(), 1);
    HKEY key = Create(HKEY_LOCAL_MACHINE, kProductKey);
    ASSERT_EQ(RegSetValueExA(key, "Own", 0, REG_SZ, reinterpret_cast<const BYTE*>("own"), 3), ERROR_SUCCESS);
    // The user's value is saved before any obstacle appears, so each refusal below can be checked
    // against a hive that works.
    RegCloseKey(key);
    const std::string hive = installation / "machine.reg";
    ForEachRefusedFile(hive, QmOutsideFile::Kind::SettingsHive, [&](const std::string& reason) {
        s_messages.clear();
        // Three rounds of opening and querying show that repeated reads do not repeat the message.
        // The log is cleared before them, so every kind of obstacle has to be reported anew.
        for (int read = 0; read < 3; ++read) {
            ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key), ERROR_SUCCESS);
            EXPECT_EQ(Query(key, "AppPath").first, static_cast<DWORD>(REG_NONE));
            EXPECT_EQ(Query(key, "Own").second, Bytes("own"));
            RegCloseKey(key);
        }
        const std::string said = "ERROR: The installation's registry file \"" + hive + "\" cannot be read (the " +
                                 "settings file \"" + hive + "\" " + reason;
        // The second search starts one character after the first match, so finding nothing there
        // means the message came exactly once.
        const std::size_t first = s_messages.find(said);
        EXPECT_NE(first, std::string::npos) << s_messages;
        EXPECT_EQ(s_messages.find(said, first + 1), std::string::npos) << s_messages;
    });

    // The earlier refusals must not be remembered for the path. A good file put there has to be
    // picked up by the next open.
    installation.Write("machine.reg", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Tarnwick\\Quellmoor 3D "
                                      "Screensaver]\n\"AppPath\"=\"/opt/q/lib/quellmoor\"\n");
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "AppPath").second, Bytes("/opt/q/lib/quellmoor"));
    RegCloseKey(key);
    unsetenv("QUELLMOOR_SYSTEM_DIR");
}

} // namespace
