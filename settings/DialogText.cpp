/*
 * Looks up interface texts and converts them to UTF-8; a tag without a translation is returned as
 * it is, without conversion.
 */
#include "DialogText.h"

#include "Utils/CodePages.h"
#include "Utils/Localization.h"

std::string CodePageTextToUtf8(const std::string& text)
{
    return text.empty() ? text : CodePageToUtf8(text, Localization::GetCodePage());
}

std::string TranslateUtf8(const std::string& text)
{
    std::string translated;
    if (!Localization::TryTranslate(text, translated))
        return text;
    return CodePageTextToUtf8(translated);
}
