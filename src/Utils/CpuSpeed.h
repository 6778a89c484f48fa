// A rough processor clock for the system report in the log.
#pragma once

namespace DXUtil {

// Time-stamp counts over a 50 ms busy wait, less the cost of the counter calls,
// in MHz.
int MeasureCpuSpeed();

} // namespace DXUtil
