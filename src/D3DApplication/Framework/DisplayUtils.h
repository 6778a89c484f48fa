// Display utilities: the device cursor made from an icon, and a digits-only test
// for the analytics client (the power-of-two test for render-target sizes lives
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
