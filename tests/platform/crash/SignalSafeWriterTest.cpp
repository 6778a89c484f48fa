#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "SignalSafeWriter.h"
#include "TempFolder.h"

namespace {

// What the writer puts into a pipe, read back after the writer is gone.
template <typename Write>
std::string Written(Write write)
{
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    {
        CSignalSafeWriter out(ends[1]);
        write(out);
    }
    close(ends[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t got; (got = read(ends[0], chunk, sizeof(chunk))) > 0;)
        text.append(chunk, static_cast<size_t>(got));
    close(ends[0]);
    return text;
}

TEST(SignalSafeWriterTest, NumbersAreWrittenWithoutTheCRuntime)
{
    struct Case {
        int64_t decimal;
        uint64_t hex;
        const char* expected;
    };
    for (const Case c : {Case{0, 0, "0 0x0"}, Case{-7, 0xabc, "-7 0xabc"},
                         Case{INT64_MIN, UINT64_MAX, "-9223372036854775808 0xffffffffffffffff"},
                         Case{INT64_MAX, 0x10, "9223372036854775807 0x10"}})
        EXPECT_EQ(Written([&](CSignalSafeWriter& out) { out.Decimal(c.decimal).Text(" ").Hex(c.hex); }), c.expected);
}

TEST(SignalSafeWriterTest, TextLongerThanTheBufferAndCopiedFilesArriveWhole)
{
    const std::string line(3000, 'x');
    TempFolder folder("writer");
    WriteFile(folder / "maps", "a mapping\nanother\n");
    const std::string text = Written([&](CSignalSafeWriter& out) {
        out.Text(line.c_str()).Text("|");
        int fd = open((folder / "maps").c_str(), O_RDONLY);
        out.CopyFrom(fd);
        close(fd);
    });
    EXPECT_EQ(text, line + "|a mapping\nanother\n");
}

TEST(SignalSafeWriterTest, AWriteThatFailsIsReportedAndTheRestDropped)
{
    CSignalSafeWriter out(-1);
    out.Text("lost").Flush();
    EXPECT_FALSE(out.Good());
}

} // namespace
