// Bitmaps and device contexts, as far as reading an icon's images needs them:
// bitmaps of 1 or 32 bits a pixel kept in memory, memory device contexts, and
// their pixels read as 32-bit device-independent rows. No drawing.
#pragma once

#include "winuser.h"

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // above 0: rows bottom-up; below 0: top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
typedef BITMAPINFO* LPBITMAPINFO;

#define BI_RGB 0L
#define DIB_RGB_COLORS 0

// Rows of the bits are top-down and padded to a multiple of 2 bytes; a set bit
// of a 1-bit bitmap is white. Only 1 and 32 bits a pixel, 1 plane.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// For a bitmap: fills a BITMAP (bmBits null) and returns its size.
int GetObjectA(HGDIOBJ object, int size, LPVOID out);
BOOL DeleteObject(HGDIOBJ object);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Reads scan lines [start, start + lines) of the bitmap, counted from the bottom
// row for a bottom-up header, as 32-bit BI_RGB pixels 0x00RRGGBB (1-bit pixels
// become black or white); with bits null fills the header's size fields. The
// header's width and height must be the bitmap's. The number of lines, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage);
