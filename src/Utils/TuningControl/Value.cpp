#include "Utils/TuningControl/Value.h"

#include "Utils/Log.h"
#include "Utils/TuningControl/LeafDesc.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {
// Values closer than this to zero count as false.
const float BOOL_EPSILON = 1e-10f;
// Differences up to one unit of the float mantissa are not changes.
const float CHANGE_EPSILON = 1.1920929e-7f;
} // namespace

float TuningControl::CValue::FromDouble(double value)
{
    if (value > FLT_MAX)
        return INFINITY;
    if (value < -FLT_MAX)
        return -INFINITY;
    return static_cast<float>(value);
}

int TuningControl::CValue::ToInt(float fValue)
{
    if (std::isnan(fValue))
        return 0;
    if (fValue >= 2147483647.0f)
        return 2147483647;
    if (fValue <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int>(fValue);
}

TuningControl::CValue::CValue(float fValue, const CLeafDesc* pDesc)
    : m_fLoaded(fValue)
    , m_fCurrent(fValue)
    , m_pDesc(pDesc)
{
    m_bShowsLabel = pDesc->FindLabel(fValue) >= 0;
}

void TuningControl::CValue::Set(float fValue)
{
    m_fCurrent = fValue;
    if (m_pDesc->m_bHasMin)
        m_fCurrent = std::max(m_pDesc->m_fMin, m_fCurrent);
    if (m_pDesc->m_bHasMax)
        m_fCurrent = std::min(m_pDesc->m_fMax, m_fCurrent);
    if (m_pDesc->m_nType == CLeafDesc::TYPE_BOOL)
        m_fCurrent = std::fabs(m_fCurrent) > BOOL_EPSILON ? 1.0f : 0.0f;
}

void TuningControl::CValue::Step(int n)
{
    const auto& labels = m_pDesc->m_Labels;
    if (m_bShowsLabel && !labels.empty()) {
        const int count = static_cast<int>(labels.size());
        const int next = ((m_pDesc->FindLabel(m_fCurrent) + n) % count + count) % count;
        Set(labels[next].second);
    } else {
        Set(m_fCurrent + static_cast<float>(n) * m_pDesc->GetStep());
    }
}

std::string TuningControl::CValue::GetText() const
{
    if (!m_sEditText.empty())
        return m_sEditText;
    if (m_bShowsLabel && m_bLabelsAllowed) {
        const int label = m_pDesc->FindLabel(m_fCurrent);
        return label >= 0 ? m_pDesc->m_Labels[label].first : "--Undefined--";
    }
    char text[400];
    switch (m_pDesc->m_nType) {
    case CLeafDesc::TYPE_FLOAT:
        std::snprintf(text, sizeof text, "%.10f", static_cast<double>(m_fCurrent));
        return text;
    case CLeafDesc::TYPE_INT:
        std::snprintf(text, sizeof text, "%i", ToInt(m_fCurrent));
        return text;
    case CLeafDesc::TYPE_BOOL:
        return std::fabs(m_fCurrent) <= BOOL_EPSILON ? "false" : "true";
    default:
        LogPrintf(&MainLog, "Error in %s, line %u\n", __FILE__, static_cast<unsigned>(__LINE__));
        return std::string();
    }
}

bool TuningControl::CValue::HasChanged() const { return std::fabs(m_fLoaded - m_fCurrent) > CHANGE_EPSILON; }
