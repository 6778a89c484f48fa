// A parameter: its description and one value, or several for a vector parameter.
#pragma once

#include "Utils/TuningControl/LeafDesc.h"
#include "Utils/TuningControl/Node.h"
#include "Utils/TuningControl/Value.h"

#include <deque>
#include <vector>

class TuningControl::CLeaf final : public TuningControl::CNode {
public:
    CLeaf();

    bool IsLeaf() const override { return true; }
    int CountLines() const override;
    CLine GetLine(int row, const std::string& path) override;
    void WriteValues(FILE* pFile, const std::string& prefix) const override;
    void WriteState(FILE* pFile, const std::string& prefix) const override;
    void Draw(CachedText& text, const CPanelStyle& style, int row, int depth, const std::string& name, int cursorRow,
              bool bShowDetails) override;
    bool IsHidden() const override { return m_Desc.m_bHidden; }
    bool IsShown() const override { return !m_Desc.m_bHidden && m_bPassesFilter; }
    void Hide() override { m_Desc.m_bHidden = true; }
    void SetShown(bool bShown) override { m_bPassesFilter = bShown; }

    // Takes a new description and values (never fewer than one); the first value
    // keeps its address.
    void Assign(const CLeafDesc& desc, const std::vector<float>& values);
    void SetHidden(bool bHidden) { m_Desc.m_bHidden = bHidden; }
    // What code that reads the parameter does: show it and mark it used.
    void MarkShownAndUsed();

    const CLeafDesc& GetDesc() const { return m_Desc; }
    bool IsVector() const { return m_Desc.m_bVector; }
    size_t GetValueCount() const { return m_Values.size(); }
    CValue& GetValue(size_t index) { return m_Values[index]; }
    const CValue& GetValue(size_t index) const { return m_Values[index]; }
    CValue& GetFirstValue() { return m_Values.front(); }
    const CValue& GetFirstValue() const { return m_Values.front(); }
    int GetSelected() const { return m_nSelected; }
    void SetSelected(int index) { m_nSelected = index; }

    void ChangeStep(int delta) { m_Desc.ChangeStep(delta); }
    // Inserts 0 after the selected element (at the front for the header row).
    void InsertElement();
    // Erases the selected element while at least two remain; false when it did not.
    bool EraseElement();
    bool HasChangedValues() const;

private:
    bool m_bPassesFilter = true;
    CLeafDesc m_Desc;
    // Elements are shifted in place and the container grows and shrinks only at its
    // back, so the first value never moves: pointers to it stay good.
    std::deque<CValue> m_Values;
    int m_nSelected = 0;
};
