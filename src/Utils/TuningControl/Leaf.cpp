#include "Utils/TuningControl/Leaf.h"

#include <algorithm>

TuningControl::CLeaf::CLeaf() { m_Values.emplace_back(0.0f, &m_Desc); }

int TuningControl::CLeaf::CountLines() const
{
    if (!IsShown())
        return 0;
    if (m_Desc.m_bVector && m_bExpanded)
        return 1 + static_cast<int>(m_Values.size());
    return 1;
}

TuningControl::CLine TuningControl::CLeaf::GetLine(int row, const std::string& path)
{
    CLine line;
    line.m_pNode = this;
    line.m_nIndex = m_Desc.m_bVector ? row - 1 : 0;
    line.m_sPath = path;
    return line;
}

void TuningControl::CLeaf::WriteValues(FILE* pFile, const std::string& prefix) const
{
    const bool bMarked = m_Desc.m_bHidden || !m_Values.front().m_bUsed;
    std::fprintf(pFile, "%s%s%s", bMarked ? "#" : "", prefix.c_str(), m_Desc.m_bVector ? "[]" : "");
    for (size_t i = 0; i < m_Values.size(); ++i)
        std::fprintf(pFile, i == 0 ? " %.10f" : "; %.10f", static_cast<double>(m_Values[i].m_fCurrent));
    if (m_Desc.m_nStepExp != 0)
        std::fprintf(pFile, " %.10f", static_cast<double>(m_Desc.GetStep()));
    if (m_Desc.m_bHasMin || m_Desc.m_bHasMax) {
        std::fputs(" <", pFile);
        if (m_Desc.m_bHasMin)
            std::fprintf(pFile, "%.10f", static_cast<double>(m_Desc.m_fMin));
        std::fputs(", ", pFile);
        if (m_Desc.m_bHasMax)
            std::fprintf(pFile, "%.10f", static_cast<double>(m_Desc.m_fMax));
        std::fputs(">", pFile);
    }
    if (m_Desc.m_nType == CLeafDesc::TYPE_FLOAT && m_Desc.m_nPrecision != CLeafDesc::NO_PRECISION)
        std::fprintf(pFile, " (%i)", m_Desc.m_nPrecision);
    else if (m_Desc.m_nType == CLeafDesc::TYPE_INT)
        std::fputs(" (int)", pFile);
    else if (m_Desc.m_nType == CLeafDesc::TYPE_BOOL)
        std::fputs(" (bool)", pFile);
    for (const auto& label : m_Desc.m_Labels)
        std::fprintf(pFile, " {%s = %f}", label.first.c_str(), static_cast<double>(label.second));
    std::fputs("\n", pFile);
}

void TuningControl::CLeaf::WriteState(FILE* pFile, const std::string& prefix) const
{
    if (m_Desc.m_bVector && m_bExpanded)
        std::fprintf(pFile, "%%%s[] \n", prefix.c_str());
}

void TuningControl::CLeaf::Assign(const CLeafDesc& desc, const std::vector<float>& values)
{
    m_Desc = desc;
    m_Desc.Normalise();
    const size_t count = std::max<size_t>(values.size(), 1);
    while (m_Values.size() > count)
        m_Values.pop_back();
    for (size_t i = 0; i < count; ++i) {
        const CValue value(values.empty() ? 0.0f : values[i], &m_Desc);
        if (i < m_Values.size())
            m_Values[i] = value;
        else
            m_Values.push_back(value);
    }
}

void TuningControl::CLeaf::MarkShownAndUsed()
{
    m_Desc.m_bHidden = false;
    m_Values.front().m_bUsed = true;
}

void TuningControl::CLeaf::InsertElement()
{
    const size_t position = std::min<size_t>(std::max(m_nSelected + 1, 0), m_Values.size());
    const bool bUsed = m_Values.front().m_bUsed;
    if (position == m_Values.size()) {
        m_Values.emplace_back(0.0f, &m_Desc);
    } else {
        m_Values.push_back(m_Values.back());
        std::move_backward(m_Values.begin() + position, m_Values.end() - 2, m_Values.end() - 1);
        m_Values[position] = CValue(0.0f, &m_Desc);
    }
    // The used mark belongs to the parameter, which its first value carries.
    m_Values.front().m_bUsed = bUsed;
}

bool TuningControl::CLeaf::EraseElement()
{
    if (m_Values.size() < 2 || m_nSelected < 0 || m_nSelected >= static_cast<int>(m_Values.size()))
        return false;
    const bool bUsed = m_Values.front().m_bUsed;
    std::move(m_Values.begin() + m_nSelected + 1, m_Values.end(), m_Values.begin() + m_nSelected);
    m_Values.pop_back();
    m_Values.front().m_bUsed = bUsed;
    return true;
}

bool TuningControl::CLeaf::HasChangedValues() const
{
    if (!m_bPassesFilter)
        return false;
    return std::any_of(m_Values.begin(), m_Values.end(), [](const CValue& value) { return value.HasChanged(); });
}
