// Display utilities: the device cursor made from an icon, the channel layout of
// a pixel format, and a digits-only test for the analytics client (the power-of-two test for render-target sizes lives
// with the format names).
#pragma once

#include "DigitText.h"
#include "Graphics/FormatName.h"

#include <windows.h>
#include <winuser.h>

// Makes the device's cursor from an icon's or cursor's images, its hot spot
// included: clear where the icon's mask is set, elsewhere the icon's colour,
// opaque. S_OK, the failing device call's code, or E_FAIL when the icon's images
// or a device context could not be had.
HRESULT SetDeviceCursorFromIcon(IDirect3DDevice9* device, HICON icon);

// Where each channel of a packed RGB format lies: the lowest bit of its mask,
// its largest value and the bits it lacks against 8; 0, 0 and 8 for a channel
// the format has not.
struct AnalyzedPixelFormat {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    BYTE redShift = 0, greenShift = 0, blueShift = 0, alphaShift = 0;
    BYTE redMax = 0, greenMax = 0, blueMax = 0, alphaMax = 0;
    BYTE redLoss = 0, greenLoss = 0, blueLoss = 0, alphaLoss = 0;
    DWORD bytesPerPixel = 0;
};

// Fills out for a packed RGB format of the device layer; E_FAIL (out cleared)
// for any other format (compressed, depth, float, luminance, channels wider
// than 8 bits ...).
HRESULT AnalyzePixelFormat(D3DFORMAT format, AnalyzedPixelFormat* out);
