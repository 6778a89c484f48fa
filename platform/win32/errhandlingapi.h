// The calling thread's last error, set by the functions of this layer when they fail.
#pragma once

#include "windef.h"

DWORD GetLastError();
void SetLastError(DWORD error);
