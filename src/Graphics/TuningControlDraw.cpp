// The tuning panel's drawing, kept beside the fonts it draws with: the rows
// within a fixed distance of the cursor, which stays at one screen position
// while the list scrolls under it, and the header line above them. Texts go
// into the caller's text batch; background boxes are drawn at once, so they
// lie behind the texts the caller draws afterwards.
#include "Utils/TuningControl/Branch.h"
#include "Utils/TuningControl/Leaf.h"
#include "Utils/TuningControl/TuningControl.h"
#include "Utils/TuningControl/VisibleFilter.h"

#include "Graphics/CachedText.h"
#include "Graphics/Font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

typedef TuningControl::CPanelStyle Style;

float LineStep(const CachedText& text, const Style& style)
{
    return float(text.m_pFont ? text.m_pFont->GetLineHeight() : 0) * style.m_fFontScale;
}

// One row's texts one after another from its left edge, then its background box.
class CRowWriter {
public:
    CRowWriter(CachedText& text, const Style& style, float x, float y, bool bHighlighted)
        : m_Text(text)
        , m_Style(style)
        , m_nLeft(int(x))
        , m_nX(int(x))
        , m_nY(int(y))
        , m_bHighlighted(bHighlighted)
    {
    }

    void Add(const std::string& text, const float color[4], bool bHighlightable = true)
    {
        D3DXCOLOR c(color[0], color[1], color[2], color[3]);
        if (bHighlightable && m_bHighlighted) {
            const float* add = m_Style.m_ActiveAdd;
            c = D3DXCOLOR(std::min(c.r + add[0], 1.0f), std::min(c.g + add[1], 1.0f), std::min(c.b + add[2], 1.0f),
                          1.0f);
        }
        m_nX += m_Text.AddText(text, D3DXVECTOR2(float(m_nX), float(m_nY)), c, m_Style.m_fFontScale);
    }

    void Finish()
    {
        if (!m_Style.m_bBackground)
            return;
        const float* margin = m_Style.m_BackgroundDispl;
        const float* color = m_Style.m_Background;
        Font::DrawRect(int(float(m_nLeft) - margin[0]), int(float(m_nY) - margin[1]), int(float(m_nX) + margin[0]),
                       int(float(m_nY) + LineStep(m_Text, m_Style) + margin[1]), color[0], color[1], color[2],
                       color[3]);
    }

private:
    CachedText& m_Text;
    const Style& m_Style;
    int m_nLeft;
    int m_nX;
    int m_nY;
    bool m_bHighlighted;
};

bool IsRowShown(const Style& style, int row, int cursorRow)
{
    return std::abs(row - cursorRow) <= style.m_nShowedParametersDispl;
}

float RowLeft(const Style& style, int depth) { return std::trunc(style.m_Pos[0] + float(style.m_nTabShift * depth)); }

float RowTop(const CachedText& text, const Style& style, int row, int cursorRow)
{
    return std::trunc(style.m_Pos[1] + float(row - cursorRow) * LineStep(text, style));
}

// A number as a value of the leaf's type, without labels.
std::string TypedText(float value, int32_t type)
{
    char buffer[64];
    if (type == TuningControl::CLeafDesc::TYPE_INT)
        std::snprintf(buffer, sizeof(buffer), "%i", TuningControl::CValue::ToInt(value));
    else
        std::snprintf(buffer, sizeof(buffer), "%.10f", double(value));
    return buffer;
}

std::string DetailsText(const TuningControl::CLeafDesc& desc, bool bShowStepAndBounds)
{
    if (desc.m_nType == TuningControl::CLeafDesc::TYPE_BOOL)
        return "";
    if (!bShowStepAndBounds)
        return "(..)";
    std::string text = "(" + TypedText(std::pow(10.0f, float(desc.m_nStepExp)), desc.m_nType);
    if (desc.m_bHasMin || desc.m_bHasMax)
        text += " [" + (desc.m_bHasMin ? TypedText(desc.m_fMin, desc.m_nType) : std::string("..")) + " - " +
                (desc.m_bHasMax ? TypedText(desc.m_fMax, desc.m_nType) : std::string("..")) + "]";
    return text + ")";
}

} // namespace

void TuningControl::CBranch::Draw(CachedText& text, const CPanelStyle& style, int row, int depth,
                                  const std::string& name, int cursorRow, bool bShowDetails)
{
    if (!IsShown())
        return;
    const bool bExpanded = IsExpanded();
    if (IsRowShown(style, row, cursorRow)) {
        CRowWriter writer(text, style, RowLeft(style, depth), RowTop(text, style, row, cursorRow), IsActive());
        writer.Add(bExpanded ? "- " : "+ ", style.m_Branches);
        writer.Add(name, style.m_Branches);
        writer.Finish();
    }
    if (!bExpanded)
        return;
    int next = row + 1;
    for (auto& child : m_Branches) {
        child.second.Draw(text, style, next, depth + 1, child.first, cursorRow, bShowDetails);
        next += child.second.CountLines();
    }
    for (auto& child : m_Leaves) {
        child.second.Draw(text, style, next, depth + 1, child.first, cursorRow, bShowDetails);
        next += child.second.CountLines();
    }
}

void TuningControl::CLeaf::Draw(CachedText& text, const CPanelStyle& style, int row, int depth, const std::string& name,
                                int cursorRow, bool bShowDetails)
{
    if (!IsShown())
        return;
    const float left = RowLeft(style, depth);
    float top = RowTop(text, style, row, cursorRow);
    if (!m_Desc.m_bVector) {
        if (!IsRowShown(style, row, cursorRow))
            return;
        const bool bHighlighted = IsActive() && m_nSelected == 0;
        CRowWriter writer(text, style, left, top, bHighlighted);
        writer.Add(name, style.m_Leaves);
        writer.Add(" = ", style.m_Leaves);
        writer.Add(GetFirstValue().GetText(), style.m_Values);
        writer.Add(" ", style.m_Leaves, false);
        writer.Add(DetailsText(m_Desc, bShowDetails && bHighlighted), style.m_Details);
        writer.Finish();
        return;
    }
    const bool bExpanded = IsExpanded();
    if (IsRowShown(style, row, cursorRow)) {
        const bool bHighlighted = IsActive() && m_nSelected == -1;
        CRowWriter writer(text, style, left, top, bHighlighted);
        writer.Add((bExpanded ? "- " : "+ ") + name, style.m_Leaves);
        writer.Add(" ", style.m_Leaves);
        writer.Add(DetailsText(m_Desc, bShowDetails && bHighlighted), style.m_Details);
        writer.Finish();
    }
    if (!bExpanded)
        return;
    const float step = LineStep(text, style);
    for (size_t i = 0; i < m_Values.size(); ++i) {
        top = std::trunc(top + step);
        const int elementRow = row + 1 + int(i);
        if (!IsRowShown(style, elementRow, cursorRow))
            continue;
        CRowWriter writer(text, style, left + float(style.m_nTabShift), top, IsActive() && m_nSelected == int(i));
        char index[16];
        std::snprintf(index, sizeof(index), "%i", int(i));
        writer.Add("[", style.m_Leaves);
        writer.Add(index, style.m_Leaves);
        writer.Add("] = ", style.m_Leaves);
        writer.Add(m_Values[i].GetText(), style.m_Values);
        writer.Finish();
    }
}

void TuningControl::DrawHeader(CachedText& text, const CPanelStyle& style)
{
    const float top = std::trunc(style.m_Pos[1] + float(-style.m_nShowedParametersDispl - 2) * LineStep(text, style));
    CRowWriter writer(text, style, std::trunc(style.m_Pos[0]), top, false);
    writer.Add(m_CurrentLine.m_sPath, style.m_Path);
    if (!GetFilterText().empty())
        writer.Add(" (" + GetFilterText() + ")", style.m_Filter);
    writer.Finish();
}
