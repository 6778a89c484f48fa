// Bitmap fonts and cached text: the FNT reader on good and bad data, glyph
// metrics and kerning, and the quads a cached text fills and draws on a
// headless device.
#include "FntFixture.h"
#include "OverlayTestDevice.h"

#include "Graphics/CachedText.h"
#include "Graphics/FntFile.h"
#include "Graphics/Font.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fntfixture::Fnt;
using fntfixture::TestFont;

std::vector<uint8_t> WithWord(std::vector<uint8_t> data, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        data[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    return data;
}

TEST(FntFileTest, RefusesDataThatDoesNotHoldWhatItsHeaderPromises)
{
    const std::vector<uint8_t> good = TestFont();
    const size_t firstGlyph = 32;
    const struct {
        const char* what;
        std::vector<uint8_t> data;
    } cases[] = {
        {"31 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 31)},
        {"wrong magic", WithWord(good, 0, 0x31746E66)},
        {"glyph count beyond the data", WithWord(good, 24, 0x10000000)},
        {"kerning count beyond the data", WithWord(good, 28, 0xFFFFFFFF)},
        {"image beyond the data", WithWord(good, 20, 0xFFFFFFF0)},
        {"no image", WithWord(good, 20, 0)},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"zero page width", WithWord(good, 12, 0)},
        {"negative page height", WithWord(good, 16, 0xFFFFFFFF)},
        {"cell right of the page", WithWord(good, firstGlyph + 12, 60)},
        {"cell below the page", WithWord(good, firstGlyph + 24, 33)},
        {"negative cell width", WithWord(good, firstGlyph + 20, 0xFFFFFFFF)},
        {"cell x wrapping past the page", WithWord(good, firstGlyph + 12, 0x7FFFFFFF)},
        {"huge advance", WithWord(good, firstGlyph + 28, 0x40000000)},
        {"huge kerning", WithWord(good, 32 + 3 * 32 + 4, 0x80000000)},
    };
    FntFile file;
    std::string error;
    ASSERT_TRUE(ParseFntFile(good.data(), good.size(), &file, &error)) << error;
    EXPECT_EQ(file.glyphs.size(), 3u);
    EXPECT_EQ(file.kerning.size(), 1u);
    EXPECT_FALSE(ParseFntFile(nullptr, 100, &file, &error));
    for (const auto& c : cases) {
        error.clear();
        EXPECT_FALSE(ParseFntFile(c.data.data(), c.data.size(), &file, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(FntFileTest, FormatOneCodesBecomeBytesOfTheAnsiCodePage)
{
    // The system's ANSI code page is 1252: E acute is 0xC9, the euro sign 0x80.
    const std::vector<uint8_t> data =
        Fnt('1', 16, 64, 32, {{0x00C9, 0, 0, 0, 0, 4, 4, 4}, {0x20AC, 0, 0, 8, 0, 4, 4, 4}}, {{0x00C9, 0x20AC, -1}});
    FntFile file;
    ASSERT_TRUE(ParseFntFile(data.data(), data.size(), &file, nullptr));
    ASSERT_EQ(file.glyphs.size(), 2u);
    EXPECT_EQ(file.glyphs[0].code, 0xC9);
    EXPECT_EQ(file.glyphs[1].code, 0x80);
    EXPECT_EQ(file.kerning[0].first, 0xC9);
    EXPECT_EQ(file.kerning[0].second, 0x80);
}

TEST(FntFileTest, FormatZeroKerningKeepsTheEightBitCodes)
{
    // 0x80 is the euro sign in code page 1252 but a control character as UTF-16.
    const std::vector<uint8_t> data =
        Fnt('0', 16, 64, 32, {{0x80, 0, 0, 0, 0, 4, 4, 4}, {0xC0, 0, 0, 8, 0, 4, 4, 4}}, {{0x80, 0xC0, 3}});
    FntFile file;
    ASSERT_TRUE(ParseFntFile(data.data(), data.size(), &file, nullptr));
    EXPECT_EQ(file.kerning[0].first, 0x80);
    EXPECT_EQ(file.kerning[0].second, 0xC0);
}

class FontDeviceTest : public overlaytest::OverlayDeviceTest {
protected:
    void SetUp() override
    {
        OverlayDeviceTest::SetUp();
        const std::vector<uint8_t> data = TestFont();
        ASSERT_TRUE(m_Font.Load(data.data(), data.size()));
        m_Text.m_pFont = &m_Font;
        m_Text.m_bLinearFilter = 0;
    }

    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
        float u, v;
    };
    const Vertex* Quad(uint32_t index) const
    {
        return static_cast<const Vertex*>(m_Text.GetVertexBuffer()->Lock(false)) + 4 * index;
    }

    Font m_Font;
    CachedText m_Text;
};

TEST_F(FontDeviceTest, LoadFillsTheGlyphTableFromTheFile)
{
    EXPECT_NE(m_Font.GetTexture(), nullptr);
    EXPECT_EQ(m_Font.GetLineHeight(), 16);
    const Font::Glyph& v = m_Font.GetGlyph('V');
    ASSERT_TRUE(v.m_bValid);
    EXPECT_FALSE(m_Font.GetGlyph('B').m_bValid);
    EXPECT_FLOAT_EQ(v.m_TexCoords[0][0], 12.0f / 64);
    EXPECT_FLOAT_EQ(v.m_TexCoords[2][0], 24.0f / 64);
    EXPECT_FLOAT_EQ(v.m_TexCoords[2][1], 16.0f / 32);
    EXPECT_FLOAT_EQ(v.m_fAdvance, 12.0f);
    EXPECT_EQ(m_Font.GetKerning('A', 'V'), -2);
    EXPECT_EQ(m_Font.GetKerning('V', 'A'), 0);
}

TEST_F(FontDeviceTest, ARefusedFileIsLoggedAndLeavesNoTexture)
{
    Font font;
    const size_t mark = MainLog.GetText().size();
    const std::vector<uint8_t> data = WithWord(TestFont(), 24, 1000);
    EXPECT_FALSE(font.Load(data.data(), data.size()));
    EXPECT_EQ(font.GetTexture(), nullptr);
    EXPECT_NE(MainLog.GetText().find("refused", mark), std::string::npos);
    EXPECT_FALSE(font.LoadFromFile("no-such-font.fnt"));
    EXPECT_FALSE(font.LoadFromResource("NO_SUCH_FONT.FNT"));
}

TEST_F(FontDeviceTest, KerningShortensWidthAndMovesTheNextQuad)
{
    EXPECT_FLOAT_EQ(m_Text.GetTextWidth("AV", 2.0f), (10 - 2 + 12) * 2.0f);
    EXPECT_FLOAT_EQ(m_Text.GetTextWidth("VA", 1.0f), 22.0f);
    // Characters without glyphs add nothing; the kerning looks only at the very next character.
    EXPECT_FLOAT_EQ(m_Text.GetTextWidth("A?V", 1.0f), 22.0f);
    EXPECT_EQ(m_Text.AddText("AV", D3DXVECTOR2(10.7f, 20.2f), D3DXCOLOR(1, 1, 1, 1), 2.0f), 40);
    EXPECT_FLOAT_EQ(m_Text.GetItems()[0].m_fX, 10.5f);
    EXPECT_FLOAT_EQ(m_Text.GetItems()[0].m_fY, 20.5f);
    m_Text.Draw();
    ASSERT_EQ(m_Text.GetQuadCount(), 2u);
    EXPECT_FLOAT_EQ(Quad(0)[0].x, 10.5f);
    EXPECT_FLOAT_EQ(Quad(0)[2].x, 10.5f + 20.0f);
    EXPECT_FLOAT_EQ(Quad(1)[0].x, 10.5f + (10 - 2) * 2.0f);
    EXPECT_FLOAT_EQ(Quad(1)[2].y, 20.5f + 32.0f);
}

TEST_F(FontDeviceTest, AlignmentPlacesTheTextAroundThePosition)
{
    m_Text.AddAlignedText("Ax", D3DXVECTOR2(100, 50), D3DXVECTOR2(1, 0), D3DXCOLOR(1, 1, 1, 1), 1.0f);
    m_Text.AddAlignedText("A", D3DXVECTOR2(100, 50), D3DXVECTOR2(0.5f, 0.5f), D3DXCOLOR(1, 1, 1, 1), 1.0f);
    EXPECT_FLOAT_EQ(m_Text.GetItems()[0].m_fX, 100.5f - 19);
    EXPECT_FLOAT_EQ(m_Text.GetItems()[0].m_fY, 50.5f);
    EXPECT_FLOAT_EQ(m_Text.GetItems()[1].m_fX, 95.5f);
    EXPECT_FLOAT_EQ(m_Text.GetItems()[1].m_fY, 42.5f);
}

TEST_F(FontDeviceTest, CharactersWithoutGlyphsCountButMakeNoQuads)
{
    m_Text.AddText("A-V\n", D3DXVECTOR2(0, 0), D3DXCOLOR(1, 1, 1, 1), 1.0f);
    m_Text.Draw();
    EXPECT_EQ(m_Text.GetCharacterCount(), 4u);
    EXPECT_EQ(m_Text.GetCapacity(), 1004u);
    ASSERT_EQ(m_Text.GetQuadCount(), 2u);
    // The skipped "-" breaks no kerning pair: V still moves closer to A.
    EXPECT_FLOAT_EQ(Quad(1)[0].x, 0.5f + 8.0f);
}

TEST_F(FontDeviceTest, TextGrowsItsBuffersOnlyBeyondTheirCapacity)
{
    m_Text.AddText(std::string(500, 'x'), D3DXVECTOR2(0, 0), D3DXCOLOR(1, 1, 1, 1), 1.0f);
    m_Text.Draw();
    EXPECT_EQ(m_Text.GetCapacity(), 1500u);
    const auto firstBuffer = m_Text.GetVertexBuffer();
    m_Text.Clear();
    m_Text.AddText(std::string(1400, 'x'), D3DXVECTOR2(0, 0), D3DXCOLOR(1, 1, 1, 1), 1.0f);
    m_Text.Draw();
    EXPECT_EQ(m_Text.GetVertexBuffer(), firstBuffer);
    m_Text.Clear();
    m_Text.AddText(std::string(3000, 'x'), D3DXVECTOR2(0, 0), D3DXCOLOR(1, 1, 1, 1), 1.0f);
    m_Text.Draw();
    EXPECT_EQ(m_Text.GetCapacity(), 4000u);
    EXPECT_NE(m_Text.GetVertexBuffer(), firstBuffer);
    EXPECT_EQ(m_Text.GetVertexBuffer()->GetSize(), 4000u * 112);
    EXPECT_EQ(m_Text.GetIndexBuffer()->GetSize(), 4000u * 6 * 2);
    EXPECT_EQ(m_Text.GetQuadCount(), 3000u);
}

TEST_F(FontDeviceTest, TextAddedAfterADrawWaitsForTheNextClear)
{
    ClearTo(0xFF000000);
    m_Text.AddText("A", D3DXVECTOR2(10, 10), D3DXCOLOR(1, 1, 1, 1), 1.0f);
    m_Text.Draw();
    m_Text.AddText("A", D3DXVECTOR2(100, 10), D3DXCOLOR(1, 1, 1, 1), 1.0f);
    m_Text.Draw();
    const overlaytest::Frame frame = ReadBack();
    EXPECT_EQ(frame.At(15, 18) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(frame.At(105, 18) & 0xFFFFFF, 0u);
    EXPECT_EQ(m_Text.GetQuadCount(), 1u);
}

TEST_F(FontDeviceTest, QuadsPastTheSixteenBitIndexRangeStillDraw)
{
    // 20000 glyphs off the screen, then one on it: with 16-bit indices its
    // quad would be read from the wrong vertices.
    ClearTo(0xFF000000);
    for (int i = 0; i < 20000; ++i)
        m_Text.AddText("x", D3DXVECTOR2(-100, -100), D3DXCOLOR(1, 1, 1, 1), 1.0f);
    m_Text.AddText("A", D3DXVECTOR2(40, 40), D3DXCOLOR(0, 1, 0, 1), 1.0f);
    m_Text.Draw();
    EXPECT_EQ(m_Text.GetIndexBuffer()->GetElementSize(), 4u);
    const overlaytest::Frame frame = ReadBack();
    EXPECT_EQ(frame.At(45, 48) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(FontDeviceTest, DrawRectBlendsAFilledBoxAndRestoresTheStates)
{
    ClearTo(0xFF000000);
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    const DWORD blend = states->GetRenderState(D3DRS_ALPHABLENDENABLE);
    Font::DrawRect(10, 10, 30, 20, 1.0f, 0.0f, 0.0f, 0.5f);
    EXPECT_EQ(states->GetRenderState(D3DRS_ALPHABLENDENABLE), blend);
    const overlaytest::Frame frame = ReadBack();
    const FirstPicture::Rgb inside = FirstPicture::ToRgb(frame.At(20, 15));
    EXPECT_NEAR(inside.r, 128, 2);
    EXPECT_EQ(inside.g, 0);
    EXPECT_EQ(frame.At(35, 15) & 0xFFFFFF, 0u);
    EXPECT_EQ(frame.At(20, 25) & 0xFFFFFF, 0u);
}

} // namespace
