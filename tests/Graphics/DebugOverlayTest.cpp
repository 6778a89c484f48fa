// The debug overlay: the shapes it turns into lines and triangles, its
// per-frame clear, text panel, timed messages, bounded graphs and labels, and
// a picture of labels, an arrow, shapes and a graph drawn over a scene.
#include "OverlayTestDevice.h"
#include "TempFolder.h"
#include "WorkingFolder.h"

#include "Graphics/DebugInfo.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <string>

namespace {

// Gives each test a new overlay and a fixed camera at (13, -17, 11) that looks at (0, 0, 3) with z
// up; the label test and the reference picture depend on those numbers. Most tests read the
// overlay's lists directly instead of rendering.
class DebugOverlayTest : public overlaytest::OverlayDeviceTest {
protected:
    void SetUp() override
    {
        OverlayDeviceTest::SetUp();
        {
            // The overlay reads its font from the working folder.
            const WorkingFolder inFonts(QUELLMOOR_FONT_DIR);
            // The overlay must be created inside this block, so an instance left from elsewhere is
            // deleted first; it would keep the font it was made with.
            CDebugInfo::DeleteInstance();
            m_pDebug = CDebugInfo::GetInstance();
        }
        D3DXMATRIX view, projection;
        const D3DXVECTOR3 eye(13, -17, 11), at(0, 0, 3), up(0, 0, 1);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 1.0f, float(kWidth) / float(kHeight), 1.0f, 200.0f);
        CDeviceStateManager::Instance()->SetTransform(D3DTS_VIEW, &view);
        CDeviceStateManager::Instance()->SetTransform(D3DTS_PROJECTION, &projection);
    }

    void TearDown() override
    {
        CDebugInfo::DeleteInstance();
        OverlayDeviceTest::TearDown();
    }

    CDebugInfo* m_pDebug = nullptr;
};

TEST_F(DebugOverlayTest, ShapesBecomeTheRightNumberOfLinesAndTriangles)
{
    const D3DXCOLOR white(1, 1, 1, 1);
    const D3DXVECTOR3 origin(0, 0, 0), up(0, 0, 1);
    // Expected counts are primitives, so a line gives 2 indices and a triangle 3. A grid of 3 x 2
    // cells needs (3 + 1) + (2 + 1) = 7 lines, and one with a side of 0 draws none. Closing both
    // ends of the cylinder raises 240 to 400, 80 per cap, as many as a disc.
    const struct {
        const char* shape;
        std::function<void(CDebugInfo*)> draw;
        uint32_t lines, triangles;
    } cases[] = {
        {"arrow", [&](CDebugInfo* d) { d->DrawArrow(origin, D3DXVECTOR3(0, 0, 10), white); }, 0, 6},
        {"disc", [&](CDebugInfo* d) { d->DrawDisc(origin, up, 2, white); }, 80, 0},
        {"cone", [&](CDebugInfo* d) { d->DrawCircle(origin, D3DXVECTOR3(1, 0, 0), 2, white); }, 41, 0},
        {"empty grid", [&](CDebugInfo* d) { d->DrawGrid(origin, 0, 3, 4, 4, white); }, 0, 0},
        {"grid 1 x 1", [&](CDebugInfo* d) { d->DrawGrid(origin, 1, 1, 4, 4, white); }, 4, 0},
        {"grid 3 x 2", [&](CDebugInfo* d) { d->DrawGrid(origin, 3, 2, 4, 4, white); }, 7, 0},
        {"box", [&](CDebugInfo* d) { d->DrawBox(origin, 1, 2, 3, white); }, 12, 0},
        {"axis circles", [&](CDebugInfo* d) { d->DrawAxisCircles(origin, 1, white); }, 120, 0},
        {"marker", [&](CDebugInfo* d) { d->DrawMarker(origin, 1, white); }, 12, 0},
        {"open cylinder", [&](CDebugInfo* d) { d->DrawCylinder(origin, up, 2, false, false, white, 0, 1); }, 240, 0},
        {"closed cylinder", [&](CDebugInfo* d) { d->DrawCylinder(origin, up, 2, true, true, white, 0, 1); }, 400, 0},
    };
    for (const auto& c : cases) {
        // The lists grow with each shape, so without this the earlier cases would be counted in.
        m_pDebug->Clear();
        c.draw(m_pDebug);
        EXPECT_EQ(m_pDebug->m_Lines.GetIndexCount(), 2 * c.lines) << c.shape;
        EXPECT_EQ(m_pDebug->m_Lines.GetVertexCount(), 2 * c.lines) << c.shape;
        EXPECT_EQ(m_pDebug->m_Triangles.GetIndexCount(), 3 * c.triangles) << c.shape;
    }
}

TEST_F(DebugOverlayTest, AnUpwardArrowUsesTheSecondPerpendicularAndEndsOneUnitBeyond)
{
    // The end point is the base of the head, not the tip: with the end at z = 10 the tip lies at
    // 11. Since p1 points along -x, subtracting half of it gives x = 0.5 and adding half gives
    // -0.5.
    m_pDebug->DrawArrow(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 10), D3DXCOLOR(1, 0, 0, 1));
    const auto* vertices = reinterpret_cast<const CDebugInfo::DebugVertex*>(m_pDebug->m_Triangles.GetVertexData());
    // The head's first triangle: to - 0.5 p1, to + 0.5 p1, the tip; p1 = (-1, 0, 0) for d = (0, 0, 1).
    EXPECT_FLOAT_EQ(vertices[0].x, 0.5f);
    EXPECT_FLOAT_EQ(vertices[1].x, -0.5f);
    EXPECT_FLOAT_EQ(vertices[2].z, 11.0f);
    EXPECT_EQ(vertices[0].color, 0xFFFF0000u);
}

TEST_F(DebugOverlayTest, TheFrameClearEmptiesListsButKeepsGraphsMessagesAndImmediateText)
{
    // The cursor starts at y = 20 with a line height of 15, so two text lines move it to 20 + 2 *
    // 15 = 50, and the clear puts it back to 20.
    m_pDebug->SetConsole(10, 20, 15);
    EXPECT_EQ(m_pDebug->m_iCursorY, 20);
    m_pDebug->AddLine(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1), D3DXCOLOR(1, 1, 1, 1));
    // Colours are clamped before packing: red 2 becomes FF, green -1 becomes 00 and blue 0.5
    // rounds to 80, giving FFFF0080 in alpha, red, green, blue order.
    m_pDebug->AddScreenLine(D3DXVECTOR2(0, 0), D3DXVECTOR2(5, 5), D3DXCOLOR(2, -1, 0.5f, 1));
    m_pDebug->AddTextLine("first");
    m_pDebug->AddTextLine("second");
    EXPECT_EQ(m_pDebug->m_iCursorY, 50);
    m_pDebug->AddLabel(D3DXVECTOR3(0, 0, 0), "label", D3DXCOLOR(1, 1, 1, 1), 1);
    m_pDebug->AddInfoLine("%d fps", 60);
    m_pDebug->AddGraphValue(1.0f, "FPS");
    m_pDebug->AddTimedMessage(100.0f, "message %s", "kept");
    m_pDebug->DrawText(5, 5, "now", D3DXCOLOR(1, 1, 1, 1), true);
    const auto* screen = reinterpret_cast<const CDebugInfo::ScreenVertex*>(m_pDebug->m_ScreenLines.GetVertexData());
    EXPECT_EQ(screen[0].color, 0xFFFF0080u);
    EXPECT_EQ(m_pDebug->m_InfoLines.back(), "60 fps");

    m_pDebug->Clear();
    EXPECT_EQ(m_pDebug->m_Lines.GetVertexCount(), 0u);
    EXPECT_EQ(m_pDebug->m_ScreenLines.GetVertexCount(), 0u);
    EXPECT_EQ(m_pDebug->m_PersistentText.GetCharacterCount(), 0u);
    EXPECT_TRUE(m_pDebug->m_Labels.empty());
    EXPECT_TRUE(m_pDebug->m_InfoLines.empty());
    EXPECT_EQ(m_pDebug->m_iCursorY, 20);
    EXPECT_EQ(m_pDebug->m_Graphs.at("FPS").size(), 1u);
    EXPECT_EQ(m_pDebug->m_TimedMessages.size(), 1u);
    EXPECT_EQ(m_pDebug->m_ImmediateText.GetCharacterCount(), 3u);
}

TEST_F(DebugOverlayTest, ExpiredMessagesGoAndLiveOnesBecomePanelLines)
{
    m_pDebug->SetTextPanel(10, 10, 12);
    // A lifetime of 0 is over by the first draw, while 1000 outlasts the test. The survivor
    // becomes a panel line of height 12, which moves the cursor from 10 to 22, and it stays listed
    // for later draws.
    m_pDebug->AddTimedMessage(0.0f, "gone");
    m_pDebug->AddTimedMessage(1000.0f, "stays %i", 1);
    m_pDebug->DrawTimedMessages();
    ASSERT_EQ(m_pDebug->m_TimedMessages.size(), 1u);
    EXPECT_EQ(m_pDebug->m_TimedMessages[0].text, "stays 1");
    EXPECT_EQ(m_pDebug->m_iCursorY, 22);
    ASSERT_EQ(m_pDebug->m_PersistentText.GetItems().size(), 1u);
    EXPECT_EQ(m_pDebug->m_PersistentText.GetItems()[0].m_sText, "stays 1");
}

TEST_F(DebugOverlayTest, GraphsKeepABoundedHistoryAndShowTheNewestValues)
{
    // Values run from 0 to MaxGraphValues + 499, so the oldest 500 must have been dropped.
    for (size_t i = 0; i < CDebugInfo::MaxGraphValues + 500; ++i)
        m_pDebug->AddGraphValue(float(i), "Load");
    const std::deque<float>& series = m_pDebug->m_Graphs.at("Load");
    EXPECT_EQ(series.size(), CDebugInfo::MaxGraphValues);
    EXPECT_EQ(series.back(), float(CDebugInfo::MaxGraphValues + 499));
    m_pDebug->DrawGraph(0, 0, 12, 40, "Load", 0.001f, D3DXCOLOR(0, 1, 0, 1), D3DXCOLOR(1, 1, 1, 1));
    // Width 12 shows 10 columns of values, then the four sides of the frame.
    EXPECT_EQ(m_pDebug->m_ScreenLines.GetIndexCount(), 2u * (10 + 4));
    // The newest value comes first in the list and takes the rightmost column, x = 10. Zero lies
    // at half the height, 40 / 2 = 20, and a value reaches up from there by value * 0.001, towards
    // smaller y.
    const auto* screen = reinterpret_cast<const CDebugInfo::ScreenVertex*>(m_pDebug->m_ScreenLines.GetVertexData());
    EXPECT_FLOAT_EQ(screen[0].x, 10.0f);
    EXPECT_FLOAT_EQ(screen[0].y, 20.0f);
    EXPECT_NEAR(screen[1].y, 20.0f - 0.001f * float(CDebugInfo::MaxGraphValues + 499), 1e-3f);
}

TEST_F(DebugOverlayTest, LabelsBehindTheCameraAreNotDrawn)
{
    m_pDebug->SetTextPanel(0, 0, 14);
    m_pDebug->AddLabel(D3DXVECTOR3(0, 0, 4), "in front\nsecond line", D3DXCOLOR(1, 1, 1, 1), 1);
    // This is the camera's target mirrored through the eye: (13, -17, 11) + (13, -17, 8) = (26,
    // -34, 19). It lies on the line of sight but behind the camera, where a division by the
    // negative w would still put it mid-screen.
    m_pDebug->AddLabel(D3DXVECTOR3(26, -34, 19), "behind", D3DXCOLOR(1, 1, 1, 1), 1);
    m_pDebug->DrawLabels();
    ASSERT_EQ(m_pDebug->m_LabelText.GetItems().size(), 2u);
    EXPECT_EQ(m_pDebug->m_LabelText.GetItems()[1].m_sText, "second line");
    EXPECT_FLOAT_EQ(m_pDebug->m_LabelText.GetItems()[1].m_fY - m_pDebug->m_LabelText.GetItems()[0].m_fY, 14.0f);
}

TEST_F(DebugOverlayTest, OverlayPictureWithLabelsAnArrowAndAGraph)
{
    ClearTo(0xFF101828);
    const D3DXCOLOR red(1, 0.2f, 0.2f, 1), green(0.3f, 1, 0.3f, 1), blue(0.4f, 0.6f, 1, 1), white(1, 1, 1, 1);
    m_pDebug->DrawGrid(D3DXVECTOR3(0, 0, 0), 8, 8, 24, 24, D3DXCOLOR(0.4f, 0.4f, 0.45f, 1));
    m_pDebug->DrawArrow(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(8, 0, 0), red);
    m_pDebug->DrawArrow(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 8, 0), green);
    m_pDebug->DrawArrow(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 8), blue);
    m_pDebug->DrawBox(D3DXVECTOR3(-6, 6, 2), 4, 4, 4, white);
    m_pDebug->AddLabel(D3DXVECTOR3(9, 0, 0), "x", red, 1);
    m_pDebug->AddLabel(D3DXVECTOR3(-6, 6, 4.5f), "Box\n4 x 4 x 4", white, 1);
    // The values swing between about 2 and 18, which the scale of 1.5 turns into 3 to 27 pixels,
    // inside the 30 above the zero line. Of the 120 values, a width of 110 has room for the newest
    // 108.
    for (int i = 0; i < 120; ++i)
        m_pDebug->AddGraphValue(10.0f + 8.0f * std::sin(float(i) * 0.2f), "FPS");
    m_pDebug->DrawGraph(200, 170, 110, 60, "FPS", 1.5f, D3DXCOLOR(1, 0.9f, 0.3f, 1), white);
    m_pDebug->SetTextPanel(10, 10, 14);
    m_pDebug->AddTextLine("Debug overlay");
    m_pDebug->AddTextLine("3 arrows, 1 box, 1 graph");
    m_pDebug->Render();
    ExpectMatchesReference(ReadBack(), "debug-overlay");
}

TEST(DebugOverlayFontTest, WithoutFontsTheOverlayLogsAndDrawsNothing)
{
    TempFolder empty("no-fonts");
    // The search starts at the log's present end, so earlier messages cannot satisfy it.
    const size_t mark = MainLog.GetText().size();
    CDebugInfo* debug = nullptr;
    {
        const WorkingFolder inEmpty(empty.Path());
        CDebugInfo::DeleteInstance();
        debug = CDebugInfo::GetInstance();
    }
    EXPECT_NE(MainLog.GetText().find("CDebugInfo: FAILED to find any fonts\n", mark), std::string::npos);
    EXPECT_EQ(debug->m_PersistentText.GetTextWidth("text", 1.0f), 0.0f);
    // Removes the overlay without fonts, so that no later test gets it from GetInstance.
    CDebugInfo::DeleteInstance();
}

} // namespace
