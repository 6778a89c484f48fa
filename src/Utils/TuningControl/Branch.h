// A branch of the parameter tree: the child branches, then the parameters, each in
// the order they were created. Nodes are held in lists and never move or go away,
// so pointers to them stay good for the life of the tree.
#pragma once

#include "Utils/TuningControl/Leaf.h"
#include "Utils/TuningControl/Node.h"

#include <list>
#include <utility>

class TuningControl::CBranch final : public TuningControl::CNode {
public:
    typedef std::list<std::pair<std::string, CBranch>> BranchList;
    typedef std::list<std::pair<std::string, CLeaf>> LeafList;

    CBranch() = default;

    bool IsLeaf() const override { return false; }
    // Also drops the filter's expansion of this branch and of every branch below it.
    void SetExpanded(bool bExpanded) override;
    bool IsExpanded() const override;
    int CountLines() const override;
    CLine GetLine(int row, const std::string& path) override;
    void WriteValues(FILE* pFile, const std::string& prefix) const override;
    void WriteState(FILE* pFile, const std::string& prefix) const override;
    void Draw(CachedText& text, const CPanelStyle& style, int row, int depth, const std::string& name, int cursorRow,
              bool bShowDetails) override;
    bool IsHidden() const override;
    bool IsShown() const override;
    void Hide() override;
    void SetShown(bool bShown) override;

    CBranch* FindBranch(const std::string& name);
    CLeaf* FindLeaf(const std::string& name);
    CBranch& AddBranch(const std::string& name);
    CLeaf& AddLeaf(const std::string& name);
    BranchList& GetBranches() { return m_Branches; }
    LeafList& GetLeaves() { return m_Leaves; }

    void SetAlwaysShown(bool bAlwaysShown) { m_bAlwaysShown = bAlwaysShown; }
    void SetFilterExpanded(bool bFilterExpanded) { m_bFilterExpanded = bFilterExpanded; }
    bool IsFilterExpanded() const;
    void ClearFilterExpanded();
    // True when a parameter that passes the filter differs from its loaded value.
    bool HasChangedValues() const;
    void ClearActive();
    // Sets the own expanded flag of every node below, leaving filter expansions alone.
    void SetExpandedBelow(bool bExpanded);
    // The row of the node named by the components, counted from this branch's row;
    // ROW_NOT_VISIBLE when a node on the way is not shown.
    int FindRow(const std::vector<std::string>& components, size_t first, int index) const;

    static const int ROW_NOT_VISIBLE;

private:
    static std::string ChildPath(const std::string& prefix, const std::string& name);

    BranchList m_Branches;
    LeafList m_Leaves;
    bool m_bAlwaysShown = false;
    bool m_bFilterExpanded = false;
};
