// The wallpaper's output: the main window in the desktop layer, behind the
// desktop's icons and every other window.
#include "d3dapp.h"

#include "Utils/Log.h"

void CD3DApplication::FindWallpaperParent()
{
    if (!QmMakeDesktopWindow(m_hWnd)) {
        LogPrintf(&MainLog, "Failed to put the wallpaper window into the desktop layer\n");
        return;
    }
    m_bDesktopComposition = 1;
    ShowWindow(m_hWnd, SW_SHOWNA);
}
