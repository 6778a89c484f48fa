// Code pages: UTF-8, Windows-1251 (Cyrillic) and Windows-1252 (Western); the
// system's ANSI code page (CP_ACP) is 1252. WCHAR is 32 bits here, so wide text
// holds code points (no surrogate pairs). Characters a code page lacks become the
// default character ("?"); there is no best-fit mapping. Other code pages fail
// with ERROR_INVALID_PARAMETER.
#pragma once

#include "windef.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400

UINT GetACP();
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH multiByte, int multiByteLength, LPWSTR wide, int wideLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int wideLength, LPSTR multiByte, int multiByteLength,
                        LPCCH defaultChar, LPBOOL usedDefaultChar);
