#include <gtest/gtest.h>

#include <string>

#include "Utils/Base64.h"

namespace {

TEST(Base64Test, GroupsAndPadding)
{
    struct Case {
        std::string bytes;
        const char* expected;
    };
    for (const Case& c : {Case{"", ""}, Case{"a", "YQ=="}, Case{"ab", "YWI="}, Case{"abc", "YWJj"},
                          Case{std::string("\xff\xfe\x00\x3e\x3f", 5), "//4APj8="}})
        EXPECT_EQ(Base64Encode(c.bytes.data(), c.bytes.size()), c.expected) << c.expected;
}

TEST(Base64Test, AHundredBytesTakeAHundredAndThirtySixCharacters)
{
    const std::string bytes(100, '\x7f');
    EXPECT_EQ(Base64Encode(bytes.data(), bytes.size()).size(), 136u);
}

} // namespace
