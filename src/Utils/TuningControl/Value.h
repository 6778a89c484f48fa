// One value of a parameter: as loaded, as in use, and as the panel shows it.
#pragma once

#include "Utils/TuningControl/TuningControl.h"

#include <string>

class TuningControl::CValue {
public:
    CValue(float fValue, const CLeafDesc* pDesc);

    // Takes a new current value within the bounds; bool values become 0 or 1.
    void Set(float fValue);
    // One step up (+1) or down (-1): to the next label while a label is shown.
    void Step(int n);
    // The panel's text: typed digits, a label name, or the number by type.
    std::string GetText() const;
    bool HasChanged() const;

    // Numbers are read as double and kept as float; out of range they become infinite.
    static float FromDouble(double value);
    // Truncated toward zero and held within the int range.
    static int ToInt(float fValue);

    float m_fLoaded;
    float m_fCurrent;
    bool m_bUsed = false;
    const CLeafDesc* m_pDesc;
    bool m_bShowsLabel = false;
    bool m_bLabelsAllowed = true;
    std::string m_sEditText;
};
