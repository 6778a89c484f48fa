// The bitmaps behind HBITMAP handles, shared by the bitmap and icon files.
#pragma once

#include <windows.h>

#include "wingdi.h"

#include <vector>

struct HBITMAP__ {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 1; // 1 or 32
    int stride = 0; // bytes a row, rows top-down
    std::vector<BYTE> bits;
};

namespace qmwindow {

// The bitmap behind a live handle, else null.
const HBITMAP__* FindBitmap(HBITMAP bitmap);
// A new bitmap with the same pixels; null when the handle names none.
HBITMAP CopyBitmap(HBITMAP bitmap);

} // namespace qmwindow
