// The shell's special folders the system asks for: the program files folder (the
// installation prefix) and the pictures folder (the XDG pictures folder, else
// ~/Pictures). Other CSIDL values fail.
#pragma once

#include <windows.h>

#define CSIDL_MYPICTURES 0x0027
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_FLAG_CREATE 0x8000
#define SHGFP_TYPE_CURRENT 0

// path needs MAX_PATH characters.
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);
HRESULT SHGetFolderPathA(HWND owner, int csidl, HANDLE token, DWORD flags, LPSTR path);
