// Conversion between wide text and the code pages UTF-8, 1251 and 1252.
#include "winnls.h"
#include "errhandlingapi.h"
#include "winerror.h"
#include "CodePageTables.h"

#include <cstring>
#include <string>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The upper half of a single-byte code page, or null for UTF-8; false when unknown.
bool ResolveCodePage(UINT codePage, const std::uint16_t** table)
{
    switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
    case 1252:
        *table = win32::kCodePage1252;
        return true;
    case 1251:
        *table = win32::kCodePage1251;
        return true;
    case CP_UTF8:
        *table = nullptr;
        return true;
    default:
        return false;
    }
}

bool IsValidCodePoint(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// One character from UTF-8 text; false for a malformed sequence, of which one byte is consumed.
bool DecodeUtf8(const unsigned char* text, std::size_t length, std::size_t* pos, char32_t* c)
{
    const unsigned char lead = text[*pos];
    std::size_t count = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        *c = lead;
        ++*pos;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        count = 1, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 2, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++*pos;
        return false;
    }
    for (std::size_t i = 1; i <= count; ++i) {
        if (*pos + i >= length || (text[*pos + i] & 0xC0) != 0x80) {
            ++*pos;
            return false;
        }
        value = (value << 6) | (text[*pos + i] & 0x3F);
    }
    if (value < minimum || !IsValidCodePoint(value)) {
        ++*pos;
        return false;
    }
    *pos += count + 1;
    *c = value;
    return true;
}

void EncodeUtf8(char32_t c, std::string* out)
{
    if (!IsValidCodePoint(c))
        c = kReplacement;
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The byte of a single-byte code page for a character; false when it has none.
bool EncodeSingleByte(const std::uint16_t* table, char32_t c, char* byte)
{
    if (c < 0x80) {
        *byte = static_cast<char>(c);
        return true;
    }
    for (int i = 0; i < 128; ++i) {
        if (table[i] == c) {
            *byte = static_cast<char>(0x80 + i);
            return true;
        }
    }
    return false;
}

int Fail(DWORD error)
{
    SetLastError(error);
    return 0;
}

} // namespace

UINT GetACP() { return 1252; }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH multiByte, int multiByteLength, LPWSTR wide, int wideLength)
{
    const std::uint16_t* table = nullptr;
    if (!ResolveCodePage(codePage, &table) || multiByte == nullptr || multiByteLength == 0 || wideLength < 0 ||
        (wideLength > 0 && wide == nullptr))
        return Fail(ERROR_INVALID_PARAMETER);
    const std::size_t length =
        multiByteLength < 0 ? std::strlen(multiByte) + 1 : static_cast<std::size_t>(multiByteLength);
    const auto* text = reinterpret_cast<const unsigned char*>(multiByte);

    std::wstring result;
    result.reserve(length);
    for (std::size_t pos = 0; pos < length;) {
        if (table != nullptr) {
            const unsigned char byte = text[pos++];
            result.push_back(static_cast<wchar_t>(byte < 0x80 ? byte : table[byte - 0x80]));
            continue;
        }
        char32_t c = 0;
        if (!DecodeUtf8(text, length, &pos, &c)) {
            if (flags & MB_ERR_INVALID_CHARS)
                return Fail(ERROR_NO_UNICODE_TRANSLATION);
            c = kReplacement;
        }
        result.push_back(static_cast<wchar_t>(c));
    }

    if (wideLength == 0)
        return static_cast<int>(result.size());
    if (result.size() > static_cast<std::size_t>(wideLength))
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(wide, result.data(), result.size() * sizeof(wchar_t));
    return static_cast<int>(result.size());
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWCH wide, int wideLength, LPSTR multiByte, int multiByteLength,
                        LPCCH defaultChar, LPBOOL usedDefaultChar)
{
    const std::uint16_t* table = nullptr;
    if (!ResolveCodePage(codePage, &table) || wide == nullptr || wideLength == 0 || multiByteLength < 0 ||
        (multiByteLength > 0 && multiByte == nullptr) ||
        (table == nullptr && (defaultChar != nullptr || usedDefaultChar != nullptr)))
        return Fail(ERROR_INVALID_PARAMETER);
    const std::size_t length = wideLength < 0 ? std::wcslen(wide) + 1 : static_cast<std::size_t>(wideLength);

    std::string result;
    result.reserve(length);
    bool usedDefault = false;
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<char32_t>(wide[i]);
        if (table == nullptr) {
            EncodeUtf8(c, &result);
            continue;
        }
        char byte = 0;
        if (!EncodeSingleByte(table, c, &byte)) {
            byte = defaultChar != nullptr ? *defaultChar : '?';
            usedDefault = true;
        }
        result.push_back(byte);
    }
    if (usedDefaultChar != nullptr)
        *usedDefaultChar = usedDefault ? TRUE : FALSE;

    if (multiByteLength == 0)
        return static_cast<int>(result.size());
    if (result.size() > static_cast<std::size_t>(multiByteLength))
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(multiByte, result.data(), result.size());
    return static_cast<int>(result.size());
}
