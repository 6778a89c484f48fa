// Named events shared between processes, kept out of synchapi.h (which every
// file gets through windows.h) since few files need them. A named event lives in
// a small file of the user's runtime folder ($XDG_RUNTIME_DIR/quellmoor, else a
// private folder under /tmp) mapped into every process that holds a handle to
// it; the file's lock tells whether anybody does, so an event whose holders all
// ended no longer exists, as on Windows. Events without a name stay in the process.
#pragma once

#include "handleapi.h"
#include "minwinbase.h"
#include "synchapi.h"

#define WAIT_OBJECT_0 0x00000000L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED 0xFFFFFFFF

// Access to an opened event: setting and resetting it, waiting for it.
#define EVENT_MODIFY_STATE 0x0002
#define SYNCHRONIZE 0x00100000L
#define EVENT_ALL_ACCESS 0x001F0003

// Creates the event, or opens it when the name exists (GetLastError then gives
// ERROR_ALREADY_EXISTS and the event keeps its kind and state). Null on failure.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
// Opens an existing named event; null with ERROR_FILE_NOT_FOUND when nobody holds it.
HANDLE OpenEventA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
// Need EVENT_MODIFY_STATE.
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Needs SYNCHRONIZE. WAIT_OBJECT_0 when signalled (an auto-reset event is reset
// by the wait that takes it), WAIT_TIMEOUT when the time ran out, WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
