// Basic Windows types, handles, structures and word macros.
// Sizes follow 64-bit Windows where the code relies on them; WCHAR is the
// platform's wchar_t (32 bits here, so one wide character holds a whole code point).
#pragma once

#include <cstddef>
#include <cstdint>

typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef std::uint32_t UINT;
typedef std::int32_t INT;
// Fixed at 32 bits, since a plain long has 64 on 64-bit Linux.
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;
typedef std::uint64_t DWORD64;
typedef int BOOL;
typedef float FLOAT;
typedef char CHAR;
typedef wchar_t WCHAR;
typedef std::intptr_t INT_PTR;
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t ULONG_PTR;
typedef std::uintptr_t DWORD_PTR;
typedef ULONG_PTR SIZE_T;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef LONG HRESULT;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;

typedef void* HANDLE;
// Each handle kind points to its own incomplete struct, so the compiler refuses an HWND where an
// HMONITOR is wanted; a plain HANDLE is void* and accepts them all.
struct HWND__;
typedef HWND__* HWND;
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HMONITOR__;
typedef HMONITOR__* HMONITOR;
struct HKEY__;
typedef HKEY__* HKEY;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// All bits set, so a test against null does not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))
#define MAX_PATH 260

typedef BOOL* LPBOOL;
typedef LONG* PLONG;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef const char* LPCCH;
typedef const WCHAR* LPCWCH;
typedef void* HGLOBAL;
struct HRSRC__;
typedef HRSRC__* HRSRC;

#define WINAPI
#define CALLBACK
#define APIENTRY

#define MAKEWORD(lo, hi) ((WORD)(((BYTE)(lo)) | ((WORD)((BYTE)(hi))) << 8))
// The high word is shifted as a DWORD, which keeps values from 0x8000 up out of signed overflow:
// MAKELONG(0x5678, 0x1234) gives 0x12345678.
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | ((DWORD)((WORD)(hi))) << 16))
#define LOWORD(v) ((WORD)(((DWORD_PTR)(v)) & 0xffff))
// The result is unsigned: a packed coordinate of -5 comes out as 65531 until it is cast to a
// signed 16-bit type.
#define HIWORD(v) ((WORD)((((DWORD_PTR)(v)) >> 16) & 0xffff))
#define LOBYTE(v) ((BYTE)(((DWORD_PTR)(v)) & 0xff))
#define HIBYTE(v) ((BYTE)((((DWORD_PTR)(v)) >> 8) & 0xff))

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;

struct POINT {
    LONG x;
    LONG y;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

// LowPart comes first to overlay the low half of QuadPart on a little-endian machine: HighPart 1
// with LowPart 2 reads as 4294967298.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
