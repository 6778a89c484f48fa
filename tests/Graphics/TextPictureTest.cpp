// The application's generated fonts drawing the interface texts of the
// language file: a line in each of Russian (code page 1251, its own font),
// English, German and French (code page 1252), compared with a reference.
#include "OverlayTestDevice.h"

#include "Graphics/CachedText.h"
#include "Graphics/Font.h"
#include "Utils/Localization.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class TextPictureTest : public overlaytest::OverlayDeviceTest {
protected:
    UINT Width() const override { return 480; }
    UINT Height() const override { return 160; }

    static std::string FontPath(const char* name) { return std::string(QUELLMOOR_FONT_DIR) + "/" + name; }

    static std::string LineIn(const char* language)
    {
        EXPECT_TRUE(Localization::SetLanguage(language)) << language;
        return Localization::Translate("Enable sounds") + " / " + Localization::Translate("Restart");
    }
};

TEST_F(TextPictureTest, EachLanguageDrawsWithTheGlyphsOfItsCodePage)
{
    Localization::Load(QUELLMOOR_LANGUAGE_FILE);
    Font western;
    Font cyrillic;
    ASSERT_TRUE(western.LoadFromFile(FontPath("newfont.fnt")));
    ASSERT_TRUE(cyrillic.LoadFromFile(FontPath("rusfont.fnt")));
    ASSERT_GT(western.GetLineHeight(), 20);

    const struct {
        const char* language;
        Font* font;
    } lines[] = {{"ru", &cyrillic}, {"en", &western}, {"de", &western}, {"fr", &western}};
    ClearTo(0xFF101828);
    CachedText texts[4];
    float y = 8;
    for (int i = 0; i < 4; ++i) {
        const std::string text = LineIn(lines[i].language);
        // Every character of the translation has its glyph: nothing is silently skipped.
        for (unsigned char c : text)
            EXPECT_TRUE(lines[i].font->GetGlyph(c).m_bValid) << lines[i].language << " lacks 0x" << std::hex << int(c);
        texts[i].m_pFont = lines[i].font;
        texts[i].AddText(text, D3DXVECTOR2(8, y), D3DXCOLOR(1.0f, 0.95f, 0.8f, 1.0f), 1.0f);
        texts[i].Draw();
        y += float(lines[i].font->GetLineHeight()) + 6;
    }
    ExpectMatchesReference(ReadBack(), "text-four-languages");
}

TEST_F(TextPictureTest, TheProgramsFontResourcesLoadByName)
{
    Font western, cyrillic, missing;
    ASSERT_TRUE(western.LoadFromResource("newfont.fnt"));
    ASSERT_TRUE(cyrillic.LoadFromResource("RUSFONT.FNT"));
    EXPECT_FALSE(missing.LoadFromResource("SmallFont.fnt"));
    EXPECT_TRUE(cyrillic.GetGlyph(0xC0).m_bValid);
    EXPECT_EQ(western.GetLineHeight(), cyrillic.GetLineHeight());
}

TEST_F(TextPictureTest, TheGeneratedFontsCarryTheirCodePages)
{
    Font western;
    Font cyrillic;
    Font small;
    ASSERT_TRUE(western.LoadFromFile(FontPath("newfont.fnt")));
    ASSERT_TRUE(cyrillic.LoadFromFile(FontPath("rusfont.fnt")));
    ASSERT_TRUE(small.LoadFromFile(FontPath("SmallFont.fnt")));
    for (int c = 0x20; c < 0x7F; ++c) {
        EXPECT_TRUE(western.GetGlyph(c).m_bValid) << c;
        EXPECT_TRUE(cyrillic.GetGlyph(c).m_bValid) << c;
        EXPECT_TRUE(small.GetGlyph(c).m_bValid) << c;
    }
    // Cyrillic capitals and small letters from 0xC0, Yo at 0xA8 and 0xB8.
    for (int c = 0xC0; c <= 0xFF; ++c)
        EXPECT_TRUE(cyrillic.GetGlyph(c).m_bValid) << c;
    EXPECT_TRUE(cyrillic.GetGlyph(0xA8).m_bValid);
    EXPECT_TRUE(cyrillic.GetGlyph(0xB8).m_bValid);
    // The euro sign sits at 0x80 in 1252, 0x88 in 1251.
    EXPECT_TRUE(western.GetGlyph(0x80).m_bValid);
    EXPECT_TRUE(cyrillic.GetGlyph(0x88).m_bValid);
    // Control codes have no glyph, and the smaller font is smaller.
    EXPECT_FALSE(western.GetGlyph(0x0A).m_bValid);
    EXPECT_LT(small.GetLineHeight(), western.GetLineHeight());
    // DejaVu kerns "AV" and "To" closer.
    EXPECT_LT(western.GetKerning('A', 'V'), 0);
    EXPECT_LT(western.GetKerning('T', 'o'), 0);
}

} // namespace
