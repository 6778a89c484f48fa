#include <windows.h>

#include <gtest/gtest.h>

#include <iconv.h>
#include <string>

namespace {

std::wstring ToWide(UINT codePage, const std::string& text, DWORD flags = 0)
{
    const int length = MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (length > 0)
        MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string FromWide(UINT codePage, const std::wstring& wide, LPCCH defaultChar = nullptr, BOOL* usedDefault = nullptr)
{
    const int length = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           defaultChar, usedDefault);
    std::string text(static_cast<std::size_t>(length), '\0');
    if (length > 0)
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, defaultChar,
                            usedDefault);
    return text;
}

// The character glibc's own converter gives for one byte of a code page; 0 when it has none.
wchar_t IconvCharacter(const char* codePage, unsigned char byte)
{
    iconv_t converter = iconv_open("WCHAR_T", codePage);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return 0;
    char in[1] = {static_cast<char>(byte)};
    wchar_t out[2] = {};
    char* inPointer = in;
    char* outPointer = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof(out);
    const size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    return result == static_cast<size_t>(-1) ? 0 : out[0];
}

} // namespace

TEST(CodePages, SingleByteTablesAgreeWithTheSystemConverter)
{
    for (const auto& [codePage, name] : {std::pair<UINT, const char*>{1251, "CP1251"}, {1252, "CP1252"}}) {
        int compared = 0;
        for (int byte = 0; byte < 256; ++byte) {
            const std::string text(1, static_cast<char>(byte));
            const std::wstring wide = ToWide(codePage, text);
            ASSERT_EQ(wide.size(), 1u);
            // Every byte, defined or not, comes back unchanged.
            EXPECT_EQ(FromWide(codePage, wide), text) << codePage << " byte " << byte;
            if (const wchar_t expected = IconvCharacter(name, static_cast<unsigned char>(byte))) {
                EXPECT_EQ(wide[0], expected) << codePage << " byte " << byte;
                ++compared;
            }
        }
        EXPECT_GE(compared, 250) << name;
    }
}

TEST(CodePages, ConvertsLanguagesToTheirCodePages)
{
    const struct {
        const char* utf8;
        UINT codePage;
        const char* expected;
    } cases[] = {
        {"\xd0\x9d\xd0\xb0\xd1\x81\xd1\x82\xd1\x80\xd0\xbe\xd0\xb9\xd0\xba\xd0\xb8", 1251,
         "\xcd\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8"}, // Настройки
        {"\xd0\x81\xd0\xbb\xd0\xba\xd0\xb0", 1251, "\xa8\xeb\xea\xe0"}, // Ёлка
        {"Gr\xc3\xb6\xc3\x9f\x65 \xe2\x82\xac", 1252, "Gr\xf6\xdf\x65 \x80"}, // Größe €
        {"Param\xc3\xa8tres \xc5\x93uvre", CP_ACP, "Param\xe8tres \x9cuvre"}, // Paramètres œuvre
    };
    for (const auto& c : cases) {
        const std::wstring wide = ToWide(CP_UTF8, c.utf8);
        EXPECT_EQ(FromWide(c.codePage, wide), c.expected) << c.utf8;
        EXPECT_EQ(FromWide(CP_UTF8, ToWide(c.codePage, c.expected)), c.utf8);
    }
    EXPECT_EQ(GetACP(), 1252u);
}

TEST(CodePages, MarksCharactersACodePageLacks)
{
    const std::wstring wide = ToWide(CP_UTF8, "a\xe6\x97\xa5\xd0\x96"); // a, a CJK character, Cyrillic Zhe
    BOOL usedDefault = FALSE;
    EXPECT_EQ(FromWide(1252, wide, nullptr, &usedDefault), "a??");
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(FromWide(1251, wide, "#", &usedDefault), "a#\xc6");
    EXPECT_EQ(FromWide(1251, L"abc", nullptr, &usedDefault), "abc");
    EXPECT_FALSE(usedDefault);
    // UTF-8 takes no default character.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", 1, nullptr, 0, "?", nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePages, ReplacesOrRejectsMalformedUtf8)
{
    const char* cases[] = {
        "\xc0\x80", // over-long NUL
        "\xed\xa0\x80", // a surrogate
        "\xe2\x82", // cut short
        "\x80", // a continuation byte alone
        "\xf4\x90\x80\x80", // beyond U+10FFFF
        "\xff",
    };
    for (const char* text : cases) {
        const std::wstring wide = ToWide(CP_UTF8, text);
        ASSERT_FALSE(wide.empty());
        EXPECT_EQ(wide[0], L'\xFFFD') << text;
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
    const std::string emoji = "\xf0\x9f\x8c\x99"; // a crescent moon, outside the 16-bit range
    EXPECT_EQ(ToWide(CP_UTF8, emoji), std::wstring(1, static_cast<wchar_t>(0x1F319)));
    EXPECT_EQ(FromWide(CP_UTF8, ToWide(CP_UTF8, emoji)), emoji);
}

TEST(CodePages, FollowsTheWin32BufferRules)
{
    // -1 takes the text with its terminating NUL.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
    wchar_t wide[3];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    char text[4];
    EXPECT_EQ(WideCharToMultiByte(1251, 0, L"\x416\x416\x416", -1, text, 4, nullptr, nullptr), 4);
    EXPECT_STREQ(text, "\xc6\xc6\xc6");
    EXPECT_EQ(MultiByteToWideChar(437, 0, "a", 1, wide, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 3), 0);
}
