// Changes a tunable parameter as the panel does: the stored value first, then
// the callbacks bound to it.
#pragma once

#include "Utils/TuningControl/TuningControl.h"

#include <string>

inline void SetTuning(TuningControl& tuning, const std::string& name, float value)
{
    *tuning.GetValuePtr(name) = value;
    tuning.SetValue(name, value);
}
