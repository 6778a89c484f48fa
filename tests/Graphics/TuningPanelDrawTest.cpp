// The tuning panel drawn with the application's font: which rows appear and
// where, the details of the selected row, the header above, and a picture of
// the panel with a selected row and its details.
#include "OverlayTestDevice.h"

#include "Graphics/CachedText.h"
#include "Graphics/Font.h"
#include "Utils/TuningControl/Branch.h"
#include "Utils/TuningControl/NodePath.h"
#include "Utils/TuningControl/TuningControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The renderer's panel look, with the panel moved up and the text smaller to fit the frame.
const char* const kLook = "#Tuning.EnableBackground 1 (bool)\n"
                          "#Tuning.FontScale 0.5\n"
                          "#Tuning.Pos.x 10 (int)\n"
                          "#Tuning.Pos.y 150 (int)\n"
                          "#Tuning.TabShift 15 (int)\n"
                          "#Tuning.ShowedParametersDispl 7 (int)\n"
                          "#Tuning.BackgroundDispl.x 3\n"
                          "#Tuning.BackgroundDispl.y 1\n"
                          "#Tuning.Colors.ActiveAdd.r 0.79\n#Tuning.Colors.ActiveAdd.g 0.55\n"
                          "#Tuning.Colors.ActiveAdd.b 0.2\n"
                          "#Tuning.Colors.Branches.r 0.95\n#Tuning.Colors.Branches.g 0.85\n"
                          "#Tuning.Colors.Branches.b 0.45\n"
                          "#Tuning.Colors.Leaves.r 0.8\n#Tuning.Colors.Leaves.g 0.85\n#Tuning.Colors.Leaves.b 0.9\n"
                          "#Tuning.Colors.Values.r 0.55\n#Tuning.Colors.Values.g 0.95\n#Tuning.Colors.Values.b 0.55\n"
                          "#Tuning.Colors.Details.r 0.6\n#Tuning.Colors.Details.g 0.6\n#Tuning.Colors.Details.b 0.7\n"
                          "#Tuning.Colors.BackgroundColor.r 0.05\n#Tuning.Colors.BackgroundColor.g 0.05\n"
                          "#Tuning.Colors.BackgroundColor.b 0.1\n"
                          "#Tuning.Colors.Filter.r 1\n#Tuning.Colors.Filter.g 0.6\n#Tuning.Colors.Filter.b 0.3\n"
                          "#Tuning.Colors.Path.r 0.7\n#Tuning.Colors.Path.g 0.8\n#Tuning.Colors.Path.b 1\n";

const char* const kParameters = "Fog.Mode 1 {D3DFOG_NONE = 0} {D3DFOG_EXP = 1}\n"
                                "Fog.LayeredFog.Density 0.35 0.01 <0, 1>\n"
                                "Fog.LayeredFog.Opacity 0.7 0.01 <0, 1>\n"
                                "Fog.LayeredFog.Enabled 1 (bool)\n"
                                "Fog.LayeredFog.Layers 4 1 (int)\n"
                                "Water.Wind[] 0.5; 0.25; 1\n"
                                "Water.Reflection.Blur 7 1 <0, 30> (int)\n"
                                "Sky.Stars.Brightness 1.2 0.1 <0, >\n"
                                "%Fog\n%Fog.LayeredFog\n%Water\n%Water.Wind[]\n"
                                "(Fog.LayeredFog.Density)\n";

class TuningPanelDrawTest : public overlaytest::OverlayDeviceTest {
protected:
    UINT Width() const override { return 560; }
    UINT Height() const override { return 290; }

    void SetUp() override
    {
        OverlayDeviceTest::SetUp();
        ASSERT_TRUE(m_Font.LoadFromFile(std::string(QUELLMOOR_FONT_DIR) + "/newfont.fnt"));
        m_Text.m_pFont = &m_Font;
    }

    void DrawPanel(TuningControl& tuning, const TuningControl::CPanelStyle& style)
    {
        tuning.DrawHeader(m_Text, style);
        tuning.GetRoot().Draw(m_Text, style, 0, 0, " --------", tuning.GetCursorRow(), tuning.GetShowDetails());
    }

    // The items whose text is exactly the given one.
    std::vector<const CachedText::Item*> ItemsWith(const std::string& text) const
    {
        std::vector<const CachedText::Item*> found;
        for (const CachedText::Item& item : m_Text.GetItems())
            if (item.m_sText == text)
                found.push_back(&item);
        return found;
    }

    Font m_Font;
    CachedText m_Text;
};

TEST_F(TuningPanelDrawTest, RowsWithinTheShownDistanceScrollUnderAFixedCursor)
{
    std::string text = kLook;
    char line[64];
    for (int i = 0; i < 40; ++i) {
        std::snprintf(line, sizeof(line), "P.Leaf%02i %i (int)\n", i, i);
        text += line;
    }
    text += "%P\n(P.Leaf18)\n";
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromText(text));
    // Reading the look shows its parameters: the collapsed "Tuning" branch takes row 1.
    TuningControl::CPanelStyle style = tuning.ReadPanelLook("Tuning");
    EXPECT_EQ(style.m_nShowedParametersDispl, 7);
    EXPECT_EQ(style.m_nTabShift, 15);
    tuning.SelectPath(TuningControl::CNodePath::Split("P.Leaf18"), 0);
    const int cursor = tuning.GetCursorRow();
    ASSERT_EQ(cursor, 21); // root, Tuning, P, then Leaf00 on row 3
    DrawPanel(tuning, style);
    const float step = float(m_Font.GetLineHeight()) * 0.5f;
    for (int i = 0; i < 40; ++i) {
        std::snprintf(line, sizeof(line), "Leaf%02i", i);
        const auto items = ItemsWith(line);
        const int row = i + 3;
        if (std::abs(row - cursor) > 7) {
            EXPECT_TRUE(items.empty()) << line;
            continue;
        }
        ASSERT_EQ(items.size(), 1u) << line;
        EXPECT_FLOAT_EQ(items[0]->m_fX, 10 + 2 * 15 + 0.5f) << line;
        EXPECT_FLOAT_EQ(items[0]->m_fY, std::trunc(150 + float(row - cursor) * step) + 0.5f) << line;
    }
    EXPECT_EQ(ItemsWith("Leaf10").size(), 0u);
    EXPECT_EQ(ItemsWith("Leaf11").size(), 1u);
    EXPECT_EQ(ItemsWith("Leaf25").size(), 1u);
    EXPECT_EQ(ItemsWith("Leaf26").size(), 0u);
    // The header stands two rows above the topmost row that can be drawn.
    const auto header = ItemsWith("P.Leaf18");
    ASSERT_EQ(header.size(), 1u);
    EXPECT_FLOAT_EQ(header[0]->m_fY, std::trunc(150 - 9 * step) + 0.5f);
}

TEST_F(TuningPanelDrawTest, DetailsShowStepAndBoundsOnlyOnTheCursorRow)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromText(std::string(kLook) + kParameters));
    DrawPanel(tuning, tuning.ReadPanelLook("Tuning"));
    EXPECT_EQ(ItemsWith("(0.0099999998 [0.0000000000 - 1.0000000000])").size(), 1u);
    // Opacity, off the cursor, shows its details folded.
    EXPECT_GE(ItemsWith("(..)").size(), 2u);
    // The bool parameter shows none, the int one its step without bounds once selected.
    EXPECT_EQ(ItemsWith("Enabled").size(), 1u);
    tuning.SelectPath(TuningControl::CNodePath::Split("Fog.LayeredFog.Layers"), 0);
    m_Text.Clear();
    DrawPanel(tuning, tuning.ReadPanelLook("Tuning"));
    EXPECT_EQ(ItemsWith("(1)").size(), 1u);
}

TEST_F(TuningPanelDrawTest, PanelPictureWithASelectedRowAndItsDetails)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromText(std::string(kLook) + kParameters));
    ClearTo(0xFF182030);
    // The look's own parameters join the panel once read; the cursor row follows them.
    const TuningControl::CPanelStyle style = tuning.ReadPanelLook("Tuning");
    tuning.SelectPath(TuningControl::CNodePath::Split("Fog.LayeredFog.Density"), 0);
    ASSERT_EQ(tuning.GetCursorRow(), 4);
    DrawPanel(tuning, style);
    m_Text.Draw();
    ExpectMatchesReference(ReadBack(), "tuning-panel");
}

} // namespace
