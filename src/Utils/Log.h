// The process log. Every subsystem writes through LogPrintf with printf-style text.
#pragma once

void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
