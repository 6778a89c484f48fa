// Files from outside the program: read whole when they are regular files of a
// sane size, refused at once with the reason otherwise, never waited on.
#include "OutsideFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using QmOutsideFile::Kind;
using QmOutsideFile::Status;

// Every case puts a different kind of thing at the same path and checks the status, the bytes and
// the reason that Read gives back. A Read that opened the FIFO blocking, or read /dev/zero to its
// end, would hang here instead of failing.
TEST(OutsideFileTest, ReadsRegularFilesAndRefusesEveryOtherKindAtOnce)
{
    TempFolder folder("outside-file");
    const fs::path path = folder.Path() / "newfont.fnt";
    // The length is passed because the text holds a NUL at index 4. Without it the string would
    // end after "fnt0".
    const std::string content("fnt0\0\x01 bytes", 12);
    const struct {
        const char* what;
        std::function<void()> make;
        Status status;
        const char* reason;
    } cases[] = {
        {"a regular file", [&] { std::ofstream(path, std::ios::binary) << content; }, Status::Read, ""},
        {"a link to a regular file",
         [&] {
             // The link's target is relative, so it resolves against the link's own folder, where
             // real.fnt is written first.
             std::ofstream(folder.Path() / "real.fnt", std::ios::binary) << content;
             fs::create_symlink("real.fnt", path);
         },
         Status::Read, ""},
        {"no file", [] {}, Status::Missing, ""},
        {"a FIFO without a writer", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, Status::Refused,
         "is not a regular file"},
        {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", path); }, Status::Refused,
         "is not a regular file"},
        {"a folder", [&] { fs::create_directory(path); }, Status::Refused, "is not a regular file"},
        {"a file beyond a font's size",
         [&] {
             std::ofstream(path).close();
             // 33u << 20 is 34603008 bytes, one megabyte over the limit that the reason names.
             // Resizing sets the length without writing the content.
             fs::resize_file(path, 33u << 20);
         },
         Status::Refused, "is larger than 32 MB"},
        {"a link round in a circle", [&] { fs::create_symlink("newfont.fnt", path); }, Status::Refused,
         "cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all takes away a link itself and not its target, so real.fnt has to be removed
        // separately.
        fs::remove_all(path);
        fs::remove_all(folder.Path() / "real.fnt");
        c.make();
        // Starts non-empty so that a Missing or Refused result has to clear it.
        std::string bytes = "left over";
        std::string reason;
        EXPECT_EQ(QmOutsideFile::Read(path.string(), Kind::Font, &bytes, &reason), c.status);
        EXPECT_EQ(bytes, c.status == Status::Read ? content : "");
        // Searching for an empty reason matches at position 0, so the Read and Missing cases
        // accept whatever text is there.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        if (c.status == Status::Refused) {
            EXPECT_NE(reason.find(path.string()), std::string::npos) << reason;
        }
    }
}

TEST(OutsideFileTest, EachKindHasItsOwnLimit)
{
    TempFolder folder("outside-limits");
    const fs::path path = folder.Path() / "file";
    std::ofstream(path).close();
    // A picture may be far larger than a settings file.
    fs::resize_file(path, QmOutsideFile::LimitOf(Kind::SettingsHive) + 1);
    // Starts as the opposite of the expected result, so Open has to set it.
    Status status = Status::Read;
    std::string reason;
    EXPECT_EQ(QmOutsideFile::Open(path.string(), Kind::SettingsHive, &status, &reason), -1);
    EXPECT_EQ(status, Status::Refused);
    const int fd = QmOutsideFile::Open(path.string(), Kind::Picture, &status, &reason);
    EXPECT_GE(fd, 0) << reason;
    EXPECT_EQ(status, Status::Read);
    if (fd >= 0)
        close(fd);
    EXPECT_LT(QmOutsideFile::LimitOf(Kind::SettingsHive), QmOutsideFile::LimitOf(Kind::Font));
    EXPECT_LT(QmOutsideFile::LimitOf(Kind::Font), QmOutsideFile::LimitOf(Kind::Picture));
    EXPECT_LT(QmOutsideFile::LimitOf(Kind::Picture), QmOutsideFile::LimitOf(Kind::Music));
}

} // namespace
