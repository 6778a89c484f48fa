// Closing handles. A handle is an event of synchapi.h, or a file descriptor plus
// one (the files the layers open with CreateFileA); closing the latter is only
// close(2), so it is safe inside a signal handler.
#pragma once

#include "windef.h"

BOOL CloseHandle(HANDLE handle);

namespace qmsync {
// True for the handles of events; CloseHandle hands them to CloseEvent.
bool IsEventHandle(HANDLE handle);
BOOL CloseEvent(HANDLE handle);
} // namespace qmsync
