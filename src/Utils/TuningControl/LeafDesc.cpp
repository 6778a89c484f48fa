#include "Utils/TuningControl/LeafDesc.h"

#include <algorithm>
#include <cmath>

void TuningControl::CLeafDesc::Normalise()
{
    if (m_nType == TYPE_INT) {
        m_nStepExp = std::max(m_nStepExp, 0);
        m_nPrecision = std::max(m_nPrecision, 0);
    } else if (m_nType == TYPE_BOOL) {
        m_nStepExp = 0;
        m_nPrecision = 0;
    }
}

void TuningControl::CLeafDesc::ChangeStep(int delta)
{
    m_nStepExp += delta;
    Normalise();
}

float TuningControl::CLeafDesc::GetStep() const { return std::pow(10.0f, static_cast<float>(m_nStepExp)); }

int TuningControl::CLeafDesc::FindLabel(float fValue) const
{
    const float fTolerance = 0.5f * std::pow(10.0f, static_cast<float>(m_nPrecision));
    for (size_t i = 0; i < m_Labels.size(); ++i) {
        if (std::fabs(m_Labels[i].second - fValue) < fTolerance)
            return static_cast<int>(i);
    }
    return -1;
}
