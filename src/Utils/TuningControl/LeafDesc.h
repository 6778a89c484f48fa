// How a parameter is edited and shown: step, precision, bounds, type, labels.
#pragma once

#include "Utils/TuningControl/TuningControl.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TuningControl::CLeafDesc {
public:
    enum { TYPE_FLOAT = 0, TYPE_INT = 1, TYPE_BOOL = 2 };
    // The precision of a float parameter that has none.
    static const int32_t NO_PRECISION = -5;

    // Keeps step and precision whole for int parameters and at 0 for bool ones.
    void Normalise();
    void ChangeStep(int delta);
    float GetStep() const;
    // The first label within half a unit of the precision of the value; -1 for none.
    int FindLabel(float fValue) const;

    int32_t m_nStepExp = 0;
    int32_t m_nPrecision = NO_PRECISION;
    float m_fMax = 0.0f;
    bool m_bHasMax = false;
    float m_fMin = 0.0f;
    bool m_bHasMin = false;
    std::vector<std::pair<std::string, float>> m_Labels;
    int32_t m_nType = TYPE_FLOAT;
    bool m_bVector = false;
    bool m_bHidden = false;
};
