#include "TempFolder.h"

#include "Utils/CodePages.h"
#include "Utils/Localization.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <map>
#include <regex>
#include <set>

#include <sys/stat.h>

namespace {

// Every text of the renderer's block that its code looks up.
const std::vector<std::string> RendererTexts = {
    "Start",
    "Stop",
    "Restart",
    "Enable sounds",
    "Enable music",
    "Settings...",
    "Run when I log in",
    "Exit",
    "Wallpaper has been stopped.",
    "Loading... %.1i%%",
    "- Help",
    "- Show FPS",
    "- Mute",
    "- Take a screenshot to My Pictures",
    "- Open settings",
    "- Start/stop video recording",
    "Not enough memory.",
    "Not enough video memory for selected mode.",
    "Could not start the graphics system.",
    "Could not find any compatible graphics device.",
    "No graphics device with hardware acceleration was found.",
    "Please refer to",
    "Could not initialize wallpaper mode.",
    "Please write us at",
    "This display offers no OpenGL (neither GLX nor EGL),\nwhich the landscape is drawn with.",
    "The graphics driver offers no OpenGL 3.3 core context,\nwhich the landscape is drawn with.\nPlease update the "
    "graphics driver.",
    "The screen is smaller than 640x480,\nthe least size the landscape is drawn in.",
    "No monitor was found to draw on.",
    "There is no display to draw on.\nStart it in a desktop session, or set DISPLAY.",
    "This screensaver will now exit.",
    "Can't find the resource file! Please reinstall screensaver.",
    "Error!"};

const char* const Languages[] = {"ru", "en", "de", "fr"};

// The shipped language file, as the programs carry it.
std::string ShippedFile()
{
    HRSRC info = FindResourceA(nullptr, MAKEINTRESOURCEA(111), RT_RCDATA);
    if (!info)
        return std::string();
    return std::string(static_cast<const char*>(LockResource(LoadResource(nullptr, info))),
                       SizeofResource(nullptr, info));
}

std::string UseLanguage(const char* language, const char* block = "Screensaver")
{
    EXPECT_TRUE(Localization::SetLanguage(language));
    EXPECT_TRUE(Localization::SetTextBlock(block));
    return language;
}

struct TranslationCase {
    const char* language;
    const char* block;
    const char* text;
    const char* expected; // in the language's code page
};

TEST(Localization, StartsInEnglishWithTheFirstBlock)
{
    EXPECT_EQ(Localization::GetLanguageTag(), "en");
    EXPECT_EQ(Localization::GetCodePage(), 1252u);
    std::string output;
    EXPECT_TRUE(Localization::TryTranslate("Exit", output));
    EXPECT_EQ(output, "Exit");
}

TEST(Localization, TranslatesIntoTheLanguagesCodePage)
{
    const TranslationCase cases[] = {
        {"de", "Screensaver Settings Dialog", "Off", "Aus"},
        {"ru", "Screensaver", "Exit", "\xC2\xFB\xF5\xEE\xE4"},
        {"ru", "Screensaver", "Loading... %.1i%%", "\xC7\xE0\xE3\xF0\xF3\xE7\xEA\xE0... %.1i%%"},
        {"de", "Screensaver", "Enable sounds", "Kl\xE4nge einschalten"},
        {"de", "Screensaver", "- Take a screenshot to My Pictures",
         "- Bildschirmfoto im Ordner \x84"
         "Eigene Bilder\x93 speichern"},
        {"fr", "Screensaver", "Start", "D\xE9marrer"},
        {"fr", "Screensaver", "Error!", "Erreur !"},
        {"en", "Screensaver", "Settings...", "Settings..."},
    };
    for (const TranslationCase& c : cases) {
        UseLanguage(c.language, c.block);
        std::string output;
        EXPECT_TRUE(Localization::TryTranslate(c.text, output)) << c.language << " " << c.text;
        EXPECT_EQ(output, c.expected) << c.language << " " << c.text;
        EXPECT_EQ(Localization::Translate(c.text), c.expected);
    }
    UseLanguage("ru");
    EXPECT_EQ(Localization::GetCodePage(), 1251u);
    EXPECT_EQ(Localization::GetLanguageTag(), "ru");
}

TEST(Localization, ShippedBlockHasEveryTextInEveryLanguage)
{
    for (const char* language : Languages) {
        UseLanguage(language);
        for (const std::string& text : RendererTexts) {
            std::string output;
            EXPECT_TRUE(Localization::TryTranslate(text, output)) << language << ": " << text;
            EXPECT_FALSE(output.empty()) << language << ": " << text;
        }
    }
}

TEST(Localization, ShippedTranslationsSurviveTheirCodePageAndKeepTheirFormats)
{
    TiXmlDocument document;
    const std::string text = ShippedFile();
    ASSERT_FALSE(text.empty());
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    ASSERT_FALSE(document.Error()) << document.ErrorDesc();

    const std::map<std::string, UINT> codePages = {{"ru", 1251}, {"en", 1252}, {"de", 1252}, {"fr", 1252}};
    const std::regex conversion("%[-+ #0]*[0-9*]*(\\.[0-9*]+)?[hlLqjzt]*[diouxXeEfgGcspn%]");
    auto conversions = [&](const std::string& s) {
        std::string found;
        for (auto it = std::sregex_iterator(s.begin(), s.end(), conversion); it != std::sregex_iterator(); ++it)
            found += it->str();
        return found;
    };

    int strings = 0;
    for (TiXmlElement* block = document.RootElement()->FirstChildElement("TextBlock"); block;
         block = block->NextSiblingElement("TextBlock")) {
        for (TiXmlElement* var = block->FirstChildElement("Var"); var; var = var->NextSiblingElement("Var")) {
            const std::string key = var->Attribute("Tag");
            std::set<std::string> languages;
            for (TiXmlElement* string = var->FirstChildElement("String"); string;
                 string = string->NextSiblingElement("String")) {
                const std::string language = string->Attribute("Lang");
                const std::string translation = string->Attribute("Text");
                languages.insert(language);
                ++strings;
                EXPECT_EQ(conversions(translation), conversions(key)) << language << ": " << key;
                // Every character has a place in the code page: nothing turns into "?".
                const std::string narrow = Utf8ToCodePage(translation, codePages.at(language));
                std::wstring wide(narrow.size(), L'\0');
                wide.resize(MultiByteToWideChar(codePages.at(language), 0, narrow.data(),
                                                static_cast<int>(narrow.size()), wide.data(),
                                                static_cast<int>(wide.size())));
                std::string back(translation.size() * 2 + 8, '\0');
                back.resize(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), back.data(),
                                                static_cast<int>(back.size()), nullptr, nullptr));
                EXPECT_EQ(back, translation) << language << ": " << key;
            }
            EXPECT_EQ(languages.size(), 4u) << key;
        }
    }
    EXPECT_GE(strings, static_cast<int>(RendererTexts.size() * 4));
}

TEST(Localization, LanguageTagsAreCaseSensitive)
{
    UseLanguage("fr");
    EXPECT_FALSE(Localization::SetLanguage("DE"));
    EXPECT_FALSE(Localization::SetLanguage("es"));
    EXPECT_EQ(Localization::GetLanguageTag(), "fr");
    EXPECT_FALSE(Localization::SetTextBlock("No such block"));
    EXPECT_EQ(Localization::Translate("Exit"), "Quitter");
}

TEST(Localization, UnknownTextsComeBackAndAreLogged)
{
    UseLanguage("de");
    std::string output;
    EXPECT_FALSE(Localization::TryTranslate("No such text", output));
    EXPECT_EQ(output, "No such text");
    // Looked up on every frame, it is still reported once.
    for (int frame = 0; frame < 5; ++frame)
        Localization::Translate("No such text");
    const std::string text = MainLog.GetText();
    const std::string message = "Can't translate string \"No such text\"\n";
    const size_t first = text.find(message);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find(message, first + 1), std::string::npos);
}

class LanguageFileTest : public ::testing::Test {
protected:
    LanguageFileTest()
        : m_Folder("languages")
    {
    }

    std::string WriteFile(const std::string& name, const std::string& body)
    {
        m_Folder.Write(name, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + body);
        return m_Folder.WindowsPath() + name;
    }

    TempFolder m_Folder;
};

TEST_F(LanguageFileTest, FileOnDiskAddsItsLanguagesAndBlocks)
{
    Localization::Load(WriteFile("extra.xml", R"(<Root>
  <Languages><Language Tag="xx" Codepage="1251" Name="Test"/><Language Tag="yy" Codepage="1252"/></Languages>
  <TextBlock Tag="Extra">
    <Var Tag="Hello">
      <String Lang="xx" Text="first"/>
      <String Lang="xx" Text="Привет"/>
      <String Text="no language"/>
    </Var>
    <Var Tag="Only English"><String Lang="en" Text="Only English"/></Var>
  </TextBlock>
</Root>)"));
    EXPECT_EQ(Localization::GetLanguageTag(), "xx");
    std::string output;
    EXPECT_TRUE(Localization::TryTranslate("Hello", output));
    EXPECT_EQ(output, "\xCF\xF0\xE8\xE2\xE5\xF2");

    // A Var without the current language gives the text back.
    EXPECT_FALSE(Localization::TryTranslate("Only English", output));
    EXPECT_EQ(output, "Only English");

    // The shipped languages and blocks are still there, in front of the new ones.
    UseLanguage("de");
    EXPECT_EQ(Localization::Translate("Exit"), "Beenden");
    EXPECT_TRUE(Localization::SetLanguage("yy"));
    EXPECT_EQ(Localization::GetCodePage(), 1252u);
}

TEST_F(LanguageFileTest, WideAndNarrowTranslationsTakeTheFirstStringOfTheLanguage)
{
    const std::string longText(300, 'a');
    Localization::Load(WriteFile("wide.xml", R"(<Root>
  <Languages><Language Tag="xx" Codepage="1251"/></Languages>
  <TextBlock Tag="Wide">
    <Var Tag="Hello"><String Lang="en" Text="Hello"/><String Lang="xx" Text="Привет"/><String Lang="xx" Text="later"/></Var>
    <Var Tag="Grüße"><String Lang="xx" Text="Здравствуйте"/></Var>
    <Var Tag="Only English"><String Lang="en" Text="Only English"/></Var>
    <Var Tag="Long"><String Lang="xx" Text=")" + longText +
                                                 R"("/></Var>
  </TextBlock>
</Root>)"));
    ASSERT_EQ(Localization::GetLanguageTag(), "xx");
    const struct {
        const char* tag;
        std::wstring wide;
        std::string narrow;
    } cases[] = {
        {"Hello", L"\u041F\u0440\u0438\u0432\u0435\u0442", "\xCF\xF0\xE8\xE2\xE5\xF2"},
        // The tag is matched as its bytes stand (UTF-8 here), not converted first.
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         L"\u0417\u0434\u0440\u0430\u0432\u0441\u0442\u0432\u0443\u0439\u0442\u0435",
         "\xC7\xE4\xF0\xE0\xE2\xF1\xF2\xE2\xF3\xE9\xF2\xE5"},
        {"Only English", L"translate me!", "translate me!"},
        {"No such tag", L"translate me!", "translate me!"},
        {"Long", std::wstring(255, L'a'), std::string(255, 'a')},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Localization::TranslateWide(c.tag) == c.wide) << c.tag;
        EXPECT_EQ(Localization::TranslateNarrow(c.tag), c.narrow) << c.tag;
    }
}

TEST_F(LanguageFileTest, BrokenFileFallsBackToTheResource)
{
    Localization::Load(WriteFile("broken.xml", "<Root><Languages><Language Tag=\"zz\""));
    EXPECT_EQ(Localization::GetLanguageTag(), "ru");
    EXPECT_EQ(Localization::Translate("Error!"), "\xCE\xF8\xE8\xE1\xEA\xE0!");
}

TEST_F(LanguageFileTest, LeadByteAtTheVeryEndIsReadWithinTheFile)
{
    // Found by the fuzz target: a UTF-8 lead byte as the last byte once made the XML
    // library read past the file's buffer (seen under AddressSanitizer).
    m_Folder.Write("lead-byte.xml", std::string("\x3c\xf7\xf5\x3e\x3c\x3e\xbd\xe2\xda", 9));
    Localization::Load(m_Folder.WindowsPath() + "lead-byte.xml");
    EXPECT_EQ(Localization::GetLanguageTag(), "ru") << "refused, and the resource loaded instead";
}

TEST_F(LanguageFileTest, FileWithoutBlocksTranslatesNothingSilently)
{
    Localization::Load(
        WriteFile("noblocks.xml", "<Root><Languages><Language Tag=\"en\" Codepage=\"1252\"/></Languages></Root>"));
    const size_t logged = MainLog.GetText().size();
    EXPECT_EQ(Localization::Translate("Exit"), "Exit");
    EXPECT_EQ(MainLog.GetText().size(), logged);

    // A file without languages loads nothing and leaves no language current.
    Localization::Load(WriteFile("nolanguages.xml", "<Root><TextBlock Tag=\"Screensaver\"/></Root>"));
    EXPECT_EQ(Localization::GetLanguageTag(), "");
    EXPECT_EQ(Localization::GetCodePage(), 0u);
    EXPECT_EQ(Localization::Translate("Exit"), "Exit");
}

TEST_F(LanguageFileTest, UnloadDropsEveryFileAndALaterLoadStartsAfresh)
{
    Localization::Load(WriteFile("extra.xml", "<Root><Languages><Language Tag=\"xx\" Codepage=\"1251\"/></Languages>"
                                              "<TextBlock Tag=\"Extra\"/></Root>"));
    ASSERT_EQ(Localization::GetLanguageTag(), "xx");
    Localization::Unload();
    EXPECT_EQ(Localization::GetLanguageTag(), "");
    EXPECT_FALSE(Localization::SetLanguage("xx"));
    EXPECT_FALSE(Localization::SetLanguage("de"));
    EXPECT_EQ(Localization::Translate("Exit"), "Exit");

    // A FIFO in the file's place is refused at once, and the resource loads instead.
    const std::string fifo = (m_Folder.Path() / "fifo.xml").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Localization::Load(m_Folder.WindowsPath() + "fifo.xml");
    EXPECT_NE(MainLog.GetText().find("is not a regular file"), std::string::npos);
    UseLanguage("de");
    EXPECT_EQ(Localization::Translate("Exit"), "Beenden");
    EXPECT_FALSE(Localization::SetLanguage("xx"));
}

TEST(CodePages, ConvertTextsOfAnyLength)
{
    // 1252 "é" is two bytes in UTF-8: far beyond any fixed buffer.
    const std::string ansi(5000, '\xE9');
    const std::string utf8 = AnsiToUtf8(ansi);
    ASSERT_EQ(utf8.size(), 10000u);
    EXPECT_EQ(utf8.substr(0, 4), "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(Utf8ToCodePage(utf8, 1252), ansi);
    EXPECT_EQ(Utf8ToCodePage(utf8, 0), ansi);

    std::string cyrillic;
    for (int i = 0; i < 3000; ++i)
        cyrillic += "Ж";
    EXPECT_EQ(Utf8ToCodePage(cyrillic, 1251), std::string(3000, '\xC6'));
    EXPECT_EQ(AnsiToUtf8(""), "");
}

} // namespace
