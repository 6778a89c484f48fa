// Files and folders. Names may use "\" or "/" as the separator (a "\" is taken
// as "/"); names are otherwise passed to Linux as they are, so they are
// case-sensitive, except the wildcard part of a FindFirstFileA pattern, which
// is matched without regard to case as on Windows. No drive letters, no
// file handles (the system opens files through the C runtime), no security.
#pragma once

#include "minwinbase.h"

#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080

// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_NORMAL for a file, plus
// FILE_ATTRIBUTE_READONLY when the process may not write it.
DWORD GetFileAttributesA(LPCSTR fileName);

// Lists the folder of the pattern; its last part may hold the wildcards * and ?
// ("*.*" matches every name). "." and ".." are listed like other entries; entries
// come in name order.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA findData);
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA findData);
BOOL FindClose(HANDLE find);

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);
BOOL DeleteFileA(LPCSTR fileName);
// Fails with ERROR_ALREADY_EXISTS when the new name exists.
BOOL MoveFileA(LPCSTR existingFileName, LPCSTR newFileName);

// The absolute, normalised form of the name ("/" separators). Returns its length,
// or the size needed (with the terminating NUL) when the buffer is too small.
DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
// $TMPDIR, else /tmp, always ending with "/".
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);
