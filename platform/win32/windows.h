// The Win32 interface as the system's code uses it, written for Linux.
// Only what the system calls is here; each concern has its own small header:
//   windef.h          basic types, handles, structures
//   winerror.h        HRESULT and Win32 error codes
//   errhandlingapi.h  GetLastError
//   minwinbase.h      SYSTEMTIME, FILETIME, WIN32_FIND_DATAA
//   sysinfoapi.h      wall-clock time, tick count, the system folder
//   timezoneapi.h     SYSTEMTIME / FILETIME conversion
//   profileapi.h      the performance counter
//   synchapi.h        Sleep
//   fileapi.h         file attributes, folder listing, paths ("\" is a separator)
//   libloaderapi.h    the executable's module, path and embedded resources
//   winnls.h          code pages 1251, 1252 and UTF-8
//   winreg.h          the registry, kept as text files per hive
//   mmsystem.h        the multimedia timer
//   Random.h          the C runtime's rand/srand
// Not included here, as on Windows: shlobj.h (special folders), dxerr.h (result names).
// Left out: windows, messages, threads, processes and everything the system does not call.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "errhandlingapi.h"
#include "minwinbase.h"
#include "sysinfoapi.h"
#include "timezoneapi.h"
#include "profileapi.h"
#include "synchapi.h"
#include "fileapi.h"
#include "libloaderapi.h"
#include "winnls.h"
#include "winreg.h"
#include "mmsystem.h"
#include "Random.h"
