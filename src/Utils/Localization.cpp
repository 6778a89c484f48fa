#include "Localization.h"

#include "CodePages.h"
#include "Log.h"
#include "NativePath.h"

#include <OutsideFile.h>

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// The buffers the dialogs' texts were made in, less their terminators.
constexpr size_t MaxWideText = 255;
constexpr size_t MaxNarrowText = 1022;
constexpr WORD LanguageResourceId = 111;

const char* Attribute(const TiXmlElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value ? value : "";
}

TiXmlElement* FindByTag(const std::vector<TiXmlElement*>& elements, const std::string& tag)
{
    for (TiXmlElement* element : elements) {
        if (tag == Attribute(element, "Tag"))
            return element;
    }
    return nullptr;
}

// Makes the first element with the tag current; false, and no change, when there is none.
bool SelectByTag(const std::vector<TiXmlElement*>& elements, const std::string& tag, TiXmlElement*& current)
{
    TiXmlElement* element = FindByTag(elements, tag);
    if (!element)
        return false;
    current = element;
    return true;
}

// Parses from memory: TinyXML may look up to three bytes past a multi-byte lead byte at
// the very end, so the text ends in as many NULs as that.
std::unique_ptr<TiXmlDocument> ParseText(std::string text)
{
    text.append(4, '\0');
    auto document = std::make_unique<TiXmlDocument>("Languages.xml");
    document->Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document->Error())
        return nullptr;
    return document;
}

// The file's bytes; false when it is missing or refused (logged).
bool ReadFile(const std::string& fileName, std::string* text)
{
    return QmOutsideFile::Read(NativePath(fileName), QmOutsideFile::Kind::Data, text) == QmOutsideFile::Status::Read;
}

std::unique_ptr<TiXmlDocument> ReadResource()
{
    HRSRC info = FindResourceA(nullptr, MAKEINTRESOURCEA(LanguageResourceId), RT_RCDATA);
    if (!info)
        return nullptr;
    const DWORD size = SizeofResource(nullptr, info);
    HGLOBAL resource = LoadResource(nullptr, info);
    const void* data = resource ? LockResource(resource) : nullptr;
    if (!data || size == 0)
        return nullptr;
    return ParseText(std::string(static_cast<const char*>(data), size));
}
} // namespace

Localization::Localization()
{
    LoadDocument("");
    if (TiXmlElement* english = FindByTag(m_Languages, "en"))
        m_pCurrentLanguage = english;
}

Localization::~Localization() = default;

Localization& Localization::Instance()
{
    static Localization table;
    return table;
}

void Localization::Load(const std::string& fileName) { Instance().LoadDocument(fileName); }

void Localization::Unload()
{
    Localization& instance = Instance();
    instance.m_pCurrentLanguage = nullptr;
    instance.m_pCurrentTextBlock = nullptr;
    instance.m_Languages.clear();
    instance.m_TextBlocks.clear();
    instance.m_Documents.clear();
    instance.m_LoggedMissing.clear();
}

void Localization::LoadDocument(const std::string& fileName)
{
    m_pCurrentLanguage = nullptr;
    m_pCurrentTextBlock = nullptr;

    std::unique_ptr<TiXmlDocument> document;
    std::string text;
    if (GetFileAttributesA(fileName.c_str()) != INVALID_FILE_ATTRIBUTES && ReadFile(fileName, &text))
        document = ParseText(std::move(text));
    if (!document)
        document = ReadResource();
    if (document)
        Parse(std::move(document));
}

bool Localization::Parse(std::unique_ptr<TiXmlDocument> document)
{
    TiXmlElement* root = document->FirstChildElement("Root");
    TiXmlElement* languages = root ? root->FirstChildElement("Languages") : nullptr;
    TiXmlElement* firstLanguage = languages ? languages->FirstChildElement("Language") : nullptr;
    if (!firstLanguage)
        return false;
    const size_t firstNewLanguage = m_Languages.size();
    for (TiXmlElement* language = firstLanguage; language; language = language->NextSiblingElement("Language"))
        m_Languages.push_back(language);
    m_pCurrentLanguage = m_Languages[firstNewLanguage];

    const size_t firstNewBlock = m_TextBlocks.size();
    for (TiXmlElement* block = root->FirstChildElement("TextBlock"); block;
         block = block->NextSiblingElement("TextBlock"))
        m_TextBlocks.push_back(block);
    if (m_TextBlocks.size() > firstNewBlock)
        m_pCurrentTextBlock = m_TextBlocks[firstNewBlock];

    m_Documents.push_back(std::move(document));
    return true;
}

bool Localization::SetLanguage(const std::string& tag)
{
    Localization& self = Instance();
    return SelectByTag(self.m_Languages, tag, self.m_pCurrentLanguage);
}

bool Localization::SetTextBlock(const std::string& tag)
{
    Localization& self = Instance();
    return SelectByTag(self.m_TextBlocks, tag, self.m_pCurrentTextBlock);
}

std::string Localization::GetLanguageTag()
{
    const Localization& self = Instance();
    return self.m_pCurrentLanguage ? Attribute(self.m_pCurrentLanguage, "Tag") : "";
}

UINT Localization::GetCodePage()
{
    const Localization& self = Instance();
    unsigned codePage = 0;
    if (!self.m_pCurrentLanguage || std::sscanf(Attribute(self.m_pCurrentLanguage, "Codepage"), "%u", &codePage) != 1)
        return CP_ACP;
    return codePage;
}

bool Localization::TryTranslate(const std::string& text, std::string& output)
{
    output = text;
    Localization& self = Instance();
    if (!self.m_pCurrentLanguage || !self.m_pCurrentTextBlock)
        return false;
    const std::string language = Attribute(self.m_pCurrentLanguage, "Tag");
    if (const TiXmlElement* var = self.FindVar(AnsiToUtf8(text))) {
        // A later String of the same language replaces an earlier one.
        const TiXmlElement* translation = nullptr;
        for (const TiXmlElement* string = var->FirstChildElement("String"); string;
             string = string->NextSiblingElement("String")) {
            const char* lang = string->Attribute("Lang");
            if (lang && language == lang)
                translation = string;
        }
        if (!translation) {
            self.LogMissingOnce("Can't translate string \"" + text + "\" to \"" + language + "\"\n");
            return false;
        }
        output = Utf8ToCodePage(Attribute(translation, "Text"), GetCodePage());
        return true;
    }
    self.LogMissingOnce("Can't translate string \"" + text + "\"\n");
    return false;
}

const TiXmlElement* Localization::FindVar(const std::string& key) const
{
    for (const TiXmlElement* var = m_pCurrentTextBlock->FirstChildElement("Var"); var;
         var = var->NextSiblingElement("Var"))
        if (key == Attribute(var, "Tag"))
            return var;
    return nullptr;
}

std::wstring Localization::TranslateWide(const std::string& text)
{
    const std::wstring missing = L"translate me!";
    Localization& self = Instance();
    if (!self.m_pCurrentLanguage || !self.m_pCurrentTextBlock)
        return missing;
    const TiXmlElement* var = self.FindVar(text);
    if (!var)
        return missing;
    const std::string language = Attribute(self.m_pCurrentLanguage, "Tag");
    for (const TiXmlElement* string = var->FirstChildElement("String"); string;
         string = string->NextSiblingElement("String")) {
        const char* lang = string->Attribute("Lang");
        if (!lang || language != lang)
            continue;
        const char* utf8 = Attribute(string, "Text");
        const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
        if (length <= 0)
            return std::wstring();
        std::wstring wide(size_t(length), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), length);
        wide.resize(std::min(std::wcslen(wide.c_str()), MaxWideText));
        return wide;
    }
    return missing;
}

std::string Localization::TranslateNarrow(const std::string& text)
{
    const std::wstring wide = TranslateWide(text);
    if (wide.empty())
        return std::string();
    const UINT codePage = GetCodePage();
    const int length = WideCharToMultiByte(codePage, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string narrow(size_t(length), '\0');
    WideCharToMultiByte(codePage, 0, wide.c_str(), -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(std::min(std::strlen(narrow.c_str()), MaxNarrowText));
    return narrow;
}

void Localization::LogMissingOnce(const std::string& message)
{
    if (m_LoggedMissing.insert(message).second)
        LogPrintf(&MainLog, "%s", message.c_str());
}

std::string Localization::Translate(const std::string& text)
{
    std::string output;
    TryTranslate(text, output);
    return output;
}
