#include "CodePages.h"

#include <vector>

namespace {
std::string Convert(const std::string& text, UINT fromCodePage, UINT toCodePage)
{
    if (text.empty())
        return std::string();
    const int length = static_cast<int>(text.size());
    const int wideLength = MultiByteToWideChar(fromCodePage, 0, text.data(), length, nullptr, 0);
    if (wideLength <= 0)
        return std::string();
    std::vector<WCHAR> wide(static_cast<size_t>(wideLength));
    MultiByteToWideChar(fromCodePage, 0, text.data(), length, wide.data(), wideLength);
    const int resultLength = WideCharToMultiByte(toCodePage, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (resultLength <= 0)
        return std::string();
    std::string result(static_cast<size_t>(resultLength), '\0');
    WideCharToMultiByte(toCodePage, 0, wide.data(), wideLength, result.data(), resultLength, nullptr, nullptr);
    return result;
}
} // namespace

std::string AnsiToUtf8(const std::string& text) { return Convert(text, CP_ACP, CP_UTF8); }

std::string CodePageToUtf8(const std::string& text, UINT codePage) { return Convert(text, codePage, CP_UTF8); }

std::string Utf8ToCodePage(const std::string& text, UINT codePage) { return Convert(text, CP_UTF8, codePage); }
