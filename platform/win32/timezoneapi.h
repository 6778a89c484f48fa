// Conversion between SYSTEMTIME and FILETIME. Local file times use the local
// time zone's offset at the moment of the call, as Windows does.
#pragma once

#include "minwinbase.h"

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
