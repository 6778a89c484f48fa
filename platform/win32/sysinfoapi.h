// Wall-clock time, the tick count and the system folder.
// The system folder is the folder the programs are installed in (<prefix>/lib/quellmoor),
// which is the folder of the running executable; QUELLMOOR_SYSTEM_DIR overrides it.
#pragma once

#include "minwinbase.h"

void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTime(LPSYSTEMTIME time);
void GetSystemTimeAsFileTime(LPFILETIME time);
// Milliseconds of the monotonic clock: since the machine started, not counting
// suspended time (wraps after 49.7 days).
DWORD GetTickCount();
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);
