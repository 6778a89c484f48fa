// The panel's cursor and keyboard.
#include "Utils/TuningControl/TuningControl.h"

#include "Utils/TuningControl/Branch.h"
#include "Utils/TuningControl/NodePath.h"
#include "Utils/TuningControl/VisibleFilter.h"

#include <boost/spirit/include/classic_assign_actor.hpp>
#include <boost/spirit/include/classic_core.hpp>

#include <windows.h>

#include <InputState.h>
#include <VirtualKeys.h>

namespace sp = boost::spirit::classic;

void TuningControl::MoveCursor(int delta)
{
    m_pRoot->ClearActive();
    m_nCursorRow += delta;
    const int count = m_pRoot->CountLines();
    if (m_nCursorRow >= count)
        m_nCursorRow = count - 1;
    if (m_nCursorRow <= 0)
        m_nCursorRow = 0;
    m_CurrentLine = m_pRoot->GetLine(m_nCursorRow, std::string());
    if (!m_CurrentLine.m_pNode)
        return;
    m_CurrentLine.m_pNode->SetActive(true);
    if (m_CurrentLine.m_pNode->IsLeaf())
        static_cast<CLeaf*>(m_CurrentLine.m_pNode)->SetSelected(m_CurrentLine.m_nIndex);
}

void TuningControl::SelectPath(const std::vector<std::string>& components, int index)
{
    if (!components.empty()) {
        CBranch* pBranch = m_pRoot.get();
        for (size_t i = 0; i + 1 < components.size(); ++i) {
            pBranch = pBranch->FindBranch(components[i]);
            if (!pBranch)
                break;
            pBranch->SetExpanded(true);
        }
        m_nCursorRow = m_pRoot->FindRow(components, 0, index);
    }
    MoveCursor(0);
}

TuningControl::CLeaf* TuningControl::GetCurrentLeaf() const
{
    CNode* pNode = m_CurrentLine.m_pNode;
    return pNode && pNode->IsLeaf() ? static_cast<CLeaf*>(pNode) : nullptr;
}

TuningControl::CValue* TuningControl::GetCurrentElement() const
{
    CLeaf* pLeaf = GetCurrentLeaf();
    const int index = m_CurrentLine.m_nIndex;
    if (!pLeaf || index < 0 || index >= static_cast<int>(pLeaf->GetValueCount()))
        return nullptr;
    return &pLeaf->GetValue(static_cast<size_t>(index));
}

void TuningControl::Notify()
{
    CLeaf* pLeaf = GetCurrentLeaf();
    if (!pLeaf)
        return;
    pLeaf->SetHidden(false);
    SetValue(m_CurrentLine.m_sPath, pLeaf->GetFirstValue().m_fCurrent);
}

void TuningControl::ReselectCurrent()
{
    const int index = m_CurrentLine.m_nIndex;
    SelectPath(CNodePath::Split(m_CurrentLine.m_sPath), index);
}

void TuningControl::AppendEditText(char c)
{
    if (CValue* pElement = GetCurrentElement()) {
        GetCurrentLeaf()->SetHidden(false);
        pElement->m_sEditText += c;
    }
}

void TuningControl::ApplyEditText()
{
    CValue* pElement = GetCurrentElement();
    if (!pElement || pElement->m_sEditText.empty())
        return;
    double value = 0.0;
    if (sp::parse(pElement->m_sEditText.c_str(), sp::real_p[sp::assign_a(value)], sp::space_p).hit) {
        pElement->Set(CValue::FromDouble(value));
        pElement->m_bShowsLabel = false;
    }
    pElement->m_sEditText.clear();
}

void TuningControl::ToggleValue(const std::string& name)
{
    float* pValue = GetValuePtr(name);
    *pValue = *pValue == 0.0f ? 1.0f : 0.0f;
}

void TuningControl::OnKeyDown(int key)
{
    OnKeyDown(key, (GetKeyState(VK_CONTROL) & 0x8000) != 0, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
}

void TuningControl::OnKeyDown(int key, bool bControl, bool bShift)
{
    CLeaf* pEnable = m_pPath->GetLeaf("Tuning.EnableDraw");
    pEnable->MarkShownAndUsed();
    if (pEnable->GetFirstValue().m_fCurrent == 0.0f && key != 'X')
        return;
    if (bControl)
        OnControlKey(key);
    else if (bShift)
        OnShiftKey(key);
    else
        OnPlainKey(key);
}

void TuningControl::OnControlKey(int key)
{
    std::string& text = m_pFilter->GetText();
    if ((key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9'))
        text += static_cast<char>(key);
    else if (key == VK_OEM_PERIOD)
        text += '.';
    else if (key == VK_OEM_MINUS)
        text += '_';
    else
        return;
    m_pFilter->Apply();
    Refresh();
}

void TuningControl::OnShiftKey(int key)
{
    CNode* pNode = m_CurrentLine.m_pNode;
    if (key != VK_DELETE || !pNode)
        return;
    CLeaf* pLeaf = GetCurrentLeaf();
    if (pLeaf && pLeaf->IsVector() && m_CurrentLine.m_nIndex >= 0) {
        pLeaf->EraseElement();
        Notify();
    } else {
        pNode->Hide();
    }
    Refresh();
}

void TuningControl::OnPlainKey(int key)
{
    CNode* pNode = m_CurrentLine.m_pNode;
    CLeaf* pLeaf = GetCurrentLeaf();
    CValue* pElement = GetCurrentElement();
    switch (key) {
    case VK_BACK:
        if (!m_pFilter->GetText().empty()) {
            m_pFilter->GetText().pop_back();
            m_pFilter->Apply();
        }
        ReselectCurrent();
        break;
    case VK_TAB:
        if (pNode && (!pLeaf || (pLeaf->IsVector() && m_CurrentLine.m_nIndex < 0))) {
            pNode->SetExpanded(!pNode->IsExpanded());
            Refresh();
        }
        break;
    case VK_RETURN:
        if (pElement) {
            pLeaf->SetHidden(false);
            ApplyEditText();
            Notify();
        }
        break;
    case VK_DELETE:
        m_pFilter->GetText().clear();
        m_pFilter->Apply();
        ReselectCurrent();
        break;
    case 'A':
        MoveCursor(1);
        break;
    case 'D':
    case 'E':
        if (pLeaf)
            pLeaf->ChangeStep(key == 'E' ? 1 : -1);
        break;
    case 'I':
        m_bShowDetails = !m_bShowDetails;
        break;
    case 'N':
        if (pElement) {
            pElement->m_bShowsLabel = !pElement->m_bShowsLabel && !pLeaf->GetDesc().m_Labels.empty();
            Notify();
        }
        break;
    case 'Q':
        MoveCursor(-1);
        break;
    case 'S':
    case 'W':
        if (pElement) {
            pElement->Step(key == 'W' ? 1 : -1);
            Notify();
        }
        break;
    case 'X':
        ToggleValue("Tuning.EnableDraw");
        SetValue("Tuning.EnableDraw", *GetValuePtr("Tuning.EnableDraw"));
        break;
    case 'Z':
        ToggleValue("Tuning.EnableBackground");
        break;
    case VK_ADD:
        if (pLeaf && pLeaf->IsVector() && pLeaf->IsExpanded()) {
            pLeaf->InsertElement();
            Notify();
            MoveCursor(1);
        }
        break;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
        AppendEditText('-');
        break;
    case VK_OEM_PERIOD:
        AppendEditText('.');
        break;
    case VK_F5:
    case VK_F6:
        m_pRoot->SetExpandedBelow(key == VK_F5);
        m_nCursorRow = 0;
        Refresh();
        break;
    default:
        if (key >= '0' && key <= '9')
            AppendEditText(static_cast<char>(key));
        break;
    }
}
