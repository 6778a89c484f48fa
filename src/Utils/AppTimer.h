// A process-wide stopwatch over wall time for the power and usage accounting.
#pragma once

namespace DXUtil {

enum {
    TIMER_START = 1, // (re)start; the stopped span is excluded
    TIMER_STOP = 2,
    TIMER_GETAPPTIME = 5, // seconds since the base
};

// Returns 0 for start and stop, the seconds for a read, -1 for any other command.
float AppTimer(int command);

} // namespace DXUtil
