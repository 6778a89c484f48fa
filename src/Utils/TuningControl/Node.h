// A node of the parameter tree: a branch (a dotted-name prefix) or a leaf (a parameter).
#pragma once

#include "Utils/TuningControl/TuningControl.h"

#include <cstdio>
#include <string>

class TuningControl::CNode {
public:
    virtual bool IsLeaf() const = 0;
    virtual void SetExpanded(bool bExpanded) { m_bExpanded = bExpanded; }
    virtual bool IsExpanded() const { return m_bExpanded; }
    // Rows of the node and everything under it in the panel.
    virtual int CountLines() const = 0;
    // The row counted from the node's own row (0); path is the node's dotted path.
    virtual CLine GetLine(int row, const std::string& path) = 0;
    // Parameter lines and state lines of the text format.
    virtual void WriteValues(FILE* pFile, const std::string& prefix) const = 0;
    virtual void WriteState(FILE* pFile, const std::string& prefix) const = 0;
    // The panel rows of the node and those below it; row is the node's own row.
    virtual void Draw(CachedText& text, const CPanelStyle& style, int row, int depth, const std::string& name,
                      int cursorRow, bool bShowDetails) = 0;
    virtual bool IsHidden() const = 0;
    virtual bool IsShown() const = 0;
    virtual void Hide() = 0;
    virtual void SetShown(bool bShown) = 0;

    bool IsActive() const { return m_bActive; }
    void SetActive(bool bActive) { m_bActive = bActive; }

protected:
    CNode() = default;
    ~CNode() = default;
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

    // The own flag, apart from the filter's expansion of a branch.
    bool m_bExpanded = false;
    bool m_bActive = false;
};
