// The device's cursor: an image from an A8R8G8B8 surface, shown by SDL over the
// device's window in place of the system's cursor.
#pragma once

#include "d3d9.h"

struct SDL_Cursor;

namespace qmd3d9 {

class DeviceCursor {
public:
    DeviceCursor() = default;
    DeviceCursor(const DeviceCursor&) = delete;
    DeviceCursor& operator=(const DeviceCursor&) = delete;
    ~DeviceCursor();

    // D3DERR_INVALIDCALL for another format, a hot spot outside the image or an
    // image not smaller than the display mode. Without a display the image is
    // checked and nothing is shown.
    HRESULT SetImage(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface9* surface, const D3DDISPLAYMODE& mode);
    // Whether it was shown before.
    BOOL Show(BOOL show);

private:
    SDL_Cursor* m_pCursor = nullptr;
    bool m_bShown = false;
};

} // namespace qmd3d9
