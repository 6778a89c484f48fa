// The text-descriptor font: its common and char lines, the lines it skips or
// refuses, its colours and height, and the generated descriptor font loaded
// with its page on a headless device.
#include "OverlayTestDevice.h"

#include "Graphics/TextDescriptorFont.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

typedef CTextDescriptorFont::Metrics Metrics;

Metrics Parse(const std::string& text, bool expected = true)
{
    Metrics metrics;
    std::string error;
    EXPECT_EQ(CTextDescriptorFont::ParseDescriptor(text.data(), text.size(), &metrics, &error), expected) << error;
    return metrics;
}

TEST(TextDescriptorTest, CommonAndCharLinesFillTheMetrics)
{
    const Metrics m = Parse("info face=\"x\"\ncommon lineHeight=32 base=26 scaleW=256 scaleH=256 pages=1\n"
                            "char id=65 x=128 y=64 width=16 height=20 xoffset=1 yoffset=9 xadvance=17 page=0");
    EXPECT_EQ(m.lineHeight, 32u);
    EXPECT_EQ(m.base, 20u);
    EXPECT_FLOAT_EQ(m.heightPixels, 20.0f);
    const CTextDescriptorFont::Glyph& a = m.glyphs['A'];
    EXPECT_FLOAT_EQ(a.u, 0.5f);
    EXPECT_FLOAT_EQ(a.v, 0.25f);
    EXPECT_FLOAT_EQ(a.du, 0.0625f);
    EXPECT_FLOAT_EQ(a.dv, 0.078125f);
    EXPECT_EQ(a.yOffset, 2);
    EXPECT_EQ(a.advance, 17);
}

TEST(TextDescriptorTest, LinesOutsideTheTableOrIncompleteAreSkipped)
{
    const std::string common = "common lineHeight=32 base=26 scaleW=256 scaleH=256 pages=1\n";
    const Metrics m = Parse(common +
                            "char id=300 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=1 page=0\n"
                            "char id=-1 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=1 page=0\n"
                            "char id=66 x=0 y=0 width=1\nch\n" +
                            std::string(3000, 'c') + "\n");
    for (const CTextDescriptorFont::Glyph& glyph : m.glyphs)
        EXPECT_EQ(glyph.advance, 0);
    // A pages field that does not convert leaves the base and the height alone.
    const Metrics partial = Parse("common lineHeight=30 base=24 scaleW=128 scaleH=64 pages=x\n");
    EXPECT_EQ(partial.lineHeight, 30u);
    EXPECT_EQ(partial.base, 24u);
    EXPECT_EQ(partial.pageHeight, 64u);
    EXPECT_FLOAT_EQ(partial.heightPixels, 0.0f);
}

TEST(TextDescriptorTest, CellsOutsideThePageRefuseTheFile)
{
    const std::string common = "common lineHeight=32 base=26 scaleW=256 scaleH=256 pages=1\n";
    Parse(common + "char id=65 x=250 y=0 width=16 height=20 xoffset=0 yoffset=0 xadvance=1 page=0\n", false);
    Parse(common + "char id=65 x=0 y=0 width=-4 height=20 xoffset=0 yoffset=0 xadvance=1 page=0\n", false);
    // Before the common line there is no page at all.
    Parse("char id=65 x=0 y=0 width=4 height=4 xoffset=0 yoffset=0 xadvance=1 page=0\n" + common, false);
}

TEST(TextDescriptorTest, ColoursAndHeight)
{
    CTextDescriptorFont font;
    font.m_Metrics = Parse("common lineHeight=32 base=26 scaleW=256 scaleH=256 pages=1\n");
    font.SetHeight(40);
    EXPECT_FLOAT_EQ(font.m_fScale, 2.0f);
    font.SetSecondColor(0x80FF0000);
    EXPECT_FLOAT_EQ(font.m_SecondColor[0], 1.0f);
    EXPECT_FLOAT_EQ(font.m_SecondColor[1], 0.0f);
    EXPECT_NEAR(font.m_SecondColor[3], 0.50196f, 1e-5f);
}

class TextDescriptorDeviceTest : public overlaytest::OverlayDeviceTest { };

TEST_F(TextDescriptorDeviceTest, TheGeneratedDescriptorFontLoadsWithItsPage)
{
    CTextDescriptorFont font;
    ASSERT_EQ(S_OK, font.InitFromFile(7, std::string(QUELLMOOR_FONT_DIR) + "/DescriptorFont"));
    EXPECT_NE(font.m_pTexture, nullptr);
    EXPECT_EQ(font.m_iKept, 7);
    EXPECT_EQ(font.m_Metrics.pageWidth, 256u);
    EXPECT_GT(font.m_Metrics.glyphs['W'].advance, font.m_Metrics.glyphs['i'].advance);
    EXPECT_EQ(font.m_pVertexBuffer->GetName(), "Font");
    EXPECT_EQ(font.m_pVertexBuffer->GetSize(), 800u * 28);
    const WORD* indices = static_cast<const WORD*>(font.m_pIndexBuffer->Lock(false));
    EXPECT_EQ(indices[6 * 199 + 5], 4 * 199 + 2);
    EXPECT_TRUE(FAILED(font.InitFromFile(0, "no-such-font")));
}

} // namespace
