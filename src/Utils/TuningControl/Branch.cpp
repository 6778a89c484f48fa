#include "Utils/TuningControl/Branch.h"

#include <climits>
#include <tuple>

const int TuningControl::CBranch::ROW_NOT_VISIBLE = INT_MIN;

std::string TuningControl::CBranch::ChildPath(const std::string& prefix, const std::string& name)
{
    return prefix.empty() ? name : prefix + "." + name;
}

void TuningControl::CBranch::SetExpanded(bool bExpanded)
{
    m_bExpanded = bExpanded;
    ClearFilterExpanded();
}

bool TuningControl::CBranch::IsExpanded() const { return m_bExpanded || IsFilterExpanded(); }

bool TuningControl::CBranch::IsFilterExpanded() const
{
    if (m_bFilterExpanded)
        return true;
    for (const auto& child : m_Branches) {
        if (child.second.IsFilterExpanded())
            return true;
    }
    return false;
}

void TuningControl::CBranch::ClearFilterExpanded()
{
    m_bFilterExpanded = false;
    for (auto& child : m_Branches)
        child.second.ClearFilterExpanded();
}

int TuningControl::CBranch::CountLines() const
{
    if (!IsShown())
        return 0;
    if (!IsExpanded())
        return 1;
    int count = 1;
    for (const auto& child : m_Branches)
        count += child.second.CountLines();
    for (const auto& child : m_Leaves)
        count += child.second.CountLines();
    return count;
}

TuningControl::CLine TuningControl::CBranch::GetLine(int row, const std::string& path)
{
    if (row == 0) {
        CLine line;
        line.m_pNode = this;
        line.m_nIndex = -1;
        line.m_sPath = path;
        return line;
    }
    int first = 1;
    for (auto& child : m_Branches) {
        const int count = child.second.CountLines();
        if (row < first + count)
            return child.second.GetLine(row - first, ChildPath(path, child.first));
        first += count;
    }
    for (auto& child : m_Leaves) {
        const int count = child.second.CountLines();
        if (row < first + count)
            return child.second.GetLine(row - first, ChildPath(path, child.first));
        first += count;
    }
    return CLine();
}

void TuningControl::CBranch::WriteValues(FILE* pFile, const std::string& prefix) const
{
    for (const auto& child : m_Branches)
        child.second.WriteValues(pFile, ChildPath(prefix, child.first));
    for (const auto& child : m_Leaves)
        child.second.WriteValues(pFile, ChildPath(prefix, child.first));
}

void TuningControl::CBranch::WriteState(FILE* pFile, const std::string& prefix) const
{
    if (m_bExpanded && !prefix.empty())
        std::fprintf(pFile, "%%%s \n", prefix.c_str());
    for (const auto& child : m_Branches)
        child.second.WriteState(pFile, ChildPath(prefix, child.first));
    for (const auto& child : m_Leaves)
        child.second.WriteState(pFile, ChildPath(prefix, child.first));
}

bool TuningControl::CBranch::IsHidden() const
{
    if (m_bAlwaysShown)
        return false;
    for (const auto& child : m_Branches) {
        if (!child.second.IsHidden())
            return false;
    }
    for (const auto& child : m_Leaves) {
        if (!child.second.IsHidden())
            return false;
    }
    return true;
}

bool TuningControl::CBranch::IsShown() const
{
    if (m_bAlwaysShown)
        return true;
    for (const auto& child : m_Branches) {
        if (child.second.IsShown())
            return true;
    }
    for (const auto& child : m_Leaves) {
        if (child.second.IsShown())
            return true;
    }
    return false;
}

void TuningControl::CBranch::Hide()
{
    for (auto& child : m_Branches)
        child.second.Hide();
    for (auto& child : m_Leaves)
        child.second.Hide();
}

void TuningControl::CBranch::SetShown(bool bShown)
{
    for (auto& child : m_Branches)
        child.second.SetShown(bShown);
    for (auto& child : m_Leaves)
        child.second.SetShown(bShown);
}

TuningControl::CBranch* TuningControl::CBranch::FindBranch(const std::string& name)
{
    for (auto& child : m_Branches) {
        if (child.first == name)
            return &child.second;
    }
    return nullptr;
}

TuningControl::CLeaf* TuningControl::CBranch::FindLeaf(const std::string& name)
{
    for (auto& child : m_Leaves) {
        if (child.first == name)
            return &child.second;
    }
    return nullptr;
}

TuningControl::CBranch& TuningControl::CBranch::AddBranch(const std::string& name)
{
    m_Branches.emplace_back(std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple());
    return m_Branches.back().second;
}

TuningControl::CLeaf& TuningControl::CBranch::AddLeaf(const std::string& name)
{
    m_Leaves.emplace_back(std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple());
    return m_Leaves.back().second;
}

bool TuningControl::CBranch::HasChangedValues() const
{
    for (const auto& child : m_Branches) {
        if (child.second.HasChangedValues())
            return true;
    }
    for (const auto& child : m_Leaves) {
        if (child.second.HasChangedValues())
            return true;
    }
    return false;
}

void TuningControl::CBranch::ClearActive()
{
    m_bActive = false;
    for (auto& child : m_Branches)
        child.second.ClearActive();
    for (auto& child : m_Leaves)
        child.second.SetActive(false);
}

void TuningControl::CBranch::SetExpandedBelow(bool bExpanded)
{
    for (auto& child : m_Branches) {
        child.second.m_bExpanded = bExpanded;
        child.second.SetExpandedBelow(bExpanded);
    }
    for (auto& child : m_Leaves)
        child.second.CNode::SetExpanded(bExpanded);
}

int TuningControl::CBranch::FindRow(const std::vector<std::string>& components, size_t first, int index) const
{
    if (first >= components.size())
        return 0;
    const std::string& name = components[first];
    int count = 0;
    for (const auto& child : m_Branches) {
        if (child.first == name) {
            if (!child.second.IsShown())
                return ROW_NOT_VISIBLE;
            return count + 1 + child.second.FindRow(components, first + 1, index);
        }
        count += child.second.CountLines();
    }
    if (components.size() - first > 1)
        return ROW_NOT_VISIBLE;
    for (const auto& child : m_Leaves) {
        if (child.first == name) {
            if (!child.second.IsShown())
                return ROW_NOT_VISIBLE;
            return child.second.IsVector() ? count + 2 + index : count + 1;
        }
        count += child.second.CountLines();
    }
    return 0;
}
