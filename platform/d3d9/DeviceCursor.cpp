// The device cursor over SDL's colour cursors.
#include "Device.h"
#include "DeviceCursor.h"

#include <SDL.h>

namespace qmd3d9 {

namespace {

// SDL's cursors need its video; headless there is no pointer to draw.
bool CanShowCursors() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

} // namespace

// The device cursor owns the one SDL cursor kept by SetImage. It stays null when no image was set,
// or when one was accepted without SDL video.
DeviceCursor::~DeviceCursor()
{
    if (m_pCursor)
        SDL_FreeCursor(m_pCursor);
}

// Builds the new cursor in full before the old one is freed, so a call that fails leaves the
// current image in use.
HRESULT DeviceCursor::SetImage(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface9* surface, const D3DDISPLAYMODE& mode)
{
    D3DSURFACE_DESC desc{};
    // Both limits are strict: a 32 pixel wide image takes hot spots 0 to 31, and a 640 wide mode
    // refuses a 640 wide image.
    if (!surface || FAILED(surface->GetDesc(&desc)) || desc.Format != D3DFMT_A8R8G8B8 || xHotSpot >= desc.Width ||
        yHotSpot >= desc.Height || desc.Width >= mode.Width || desc.Height >= mode.Height)
        return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT locked{};
    if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return D3DERR_INVALIDCALL;
    SDL_Cursor* cursor = nullptr;
    if (CanShowCursors()) {
        // A8R8G8B8 is SDL's ARGB8888: both are 32-bit words with alpha on top.
        SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(locked.pBits, static_cast<int>(desc.Width),
                                                                static_cast<int>(desc.Height), 32, locked.Pitch,
                                                                SDL_PIXELFORMAT_ARGB8888);
        if (image) {
            cursor = SDL_CreateColorCursor(image, static_cast<int>(xHotSpot), static_cast<int>(yHotSpot));
            // The SDL surface merely wraps the locked pixels, so it goes before the surface is
            // unlocked.
            SDL_FreeSurface(image);
        }
    }
    surface->UnlockRect();
    if (CanShowCursors() && !cursor)
        return D3DERR_INVALIDCALL;
    if (m_pCursor)
        SDL_FreeCursor(m_pCursor);
    m_pCursor = cursor;
    if (m_bShown && m_pCursor)
        SDL_SetCursor(m_pCursor);
    return D3D_OK;
}

// The wish is remembered even without video or an image, so a later SetImage puts its cursor up at
// once when shown is set.
BOOL DeviceCursor::Show(BOOL show)
{
    const BOOL was = m_bShown ? TRUE : FALSE;
    m_bShown = show != FALSE;
    if (CanShowCursors()) {
        if (m_bShown && m_pCursor)
            SDL_SetCursor(m_pCursor);
        SDL_ShowCursor(m_bShown ? SDL_ENABLE : SDL_DISABLE);
    }
    return was;
}

HRESULT Device::SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface9* pCursorBitmap)
{
    // The size limit is taken from the display mode of swap chain 0.
    D3DDISPLAYMODE mode{};
    if (FAILED(GetDisplayMode(0, &mode)))
        return D3DERR_INVALIDCALL;
    return m_Cursor.SetImage(XHotSpot, YHotSpot, pCursorBitmap, mode);
}

BOOL Device::ShowCursor(BOOL bShow) { return m_Cursor.Show(bShow); }

} // namespace qmd3d9
