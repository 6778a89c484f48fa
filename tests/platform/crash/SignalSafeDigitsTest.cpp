// The digits the crash code writes without the C runtime: signs, the extremes and
// padding to a fixed width, as the day stamp and the build id use it.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "SignalSafeDigits.h"

namespace {

TEST(SignalSafeDigitsTest, NumbersArePaddedToTheirWidthAndNeverTruncated)
{
    struct Case {
        int64_t value;
        size_t minDigits;
        const char* decimal;
        const char* hex;
    };
    for (const Case c : {Case{0, 1, "0", "0"}, Case{7, 2, "07", "07"}, Case{-7, 2, "-07", "fffffffffffffff9"},
                         Case{171, 2, "171", "ab"}, Case{255, 4, "0255", "00ff"},
                         Case{INT64_MIN, 1, "-9223372036854775808", "8000000000000000"},
                         Case{INT64_MAX, 30, "09223372036854775807", "7fffffffffffffff"}}) {
        char out[kSignalSafeNumberRoom];
        EXPECT_EQ(std::string(out, SignalSafeDecimal(c.value, out, c.minDigits)), c.decimal) << c.value;
        EXPECT_EQ(std::string(out, SignalSafeHex(static_cast<uint64_t>(c.value), out, c.minDigits)), c.hex) << c.value;
    }
}

} // namespace
