// The interface texts in the user's language. The code writes its texts in English;
// the language file (RCDATA 111, UTF-8 XML) lists the languages with their code
// pages and, per text block, each English text with its translations. A translation
// comes back as 8-bit text in the current language's code page.
//
//   <Root>
//     <Languages><Language Tag="de" Codepage="1252" Name="Deutsch"/>...</Languages>
//     <TextBlock Tag="Screensaver">
//       <Var Tag="Exit"><String Lang="de" Text="Beenden"/>...</Var>
//     </TextBlock>
//   </Root>
#pragma once

#include <windows.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

class Localization {
public:
    // Loads a language file: the file of that name when it exists and parses, else
    // the executable's resource. A good file adds its languages and text blocks behind
    // those already loaded and makes its first language and block current.
    static void Load(const std::string& fileName);
    // Drops every file loaded so far with its languages and text blocks (a harness
    // that loads file after file frees each before the next).
    static void Unload();
    // Exact, case-sensitive match on the language's Tag; false, and no change, when none matches.
    static bool SetLanguage(const std::string& tag);
    static bool SetTextBlock(const std::string& tag);
    static std::string GetLanguageTag();
    // The current language's code page; 0 (the system's ANSI code page) when unknown.
    static UINT GetCodePage();
    // output = the translation, or the text itself when there is none (false).
    static bool TryTranslate(const std::string& text, std::string& output);
    static std::string Translate(const std::string& text);
    // The first translation into the current language of the tag, matched byte
    // for byte, as wide text (at most 255 characters); "translate me!" when
    // there is none.
    static std::wstring TranslateWide(const std::string& text);
    // The same in the current language's code page (at most 1022 bytes); empty
    // when the wide text is.
    static std::string TranslateNarrow(const std::string& text);

    Localization(const Localization&) = delete;
    Localization& operator=(const Localization&) = delete;
    ~Localization();

private:
    Localization();
    static Localization& Instance();
    void LoadDocument(const std::string& fileName);
    bool Parse(std::unique_ptr<TiXmlDocument> document);
    // A text looked up again and again (every frame, say) is reported missing once.
    void LogMissingOnce(const std::string& message);
    // The current text block's "Var" whose tag is key (UTF-8), or null.
    const TiXmlElement* FindVar(const std::string& key) const;

    std::vector<std::unique_ptr<TiXmlDocument>> m_Documents;
    std::vector<TiXmlElement*> m_Languages;
    std::vector<TiXmlElement*> m_TextBlocks;
    TiXmlElement* m_pCurrentLanguage = nullptr;
    TiXmlElement* m_pCurrentTextBlock = nullptr;
    std::set<std::string> m_LoggedMissing;
};
