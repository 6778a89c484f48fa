// Waiting. Named mutexes and events are not part of this header yet.
#pragma once

#include "windef.h"

#define INFINITE 0xFFFFFFFF

// Sleep(0) gives up the rest of the time slice.
void Sleep(DWORD milliseconds);
