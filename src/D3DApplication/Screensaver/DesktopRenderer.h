// What the wallpaper's frames go to when its window cannot stand in the
// desktop layer: an output that shows them behind the desktop's icons.
#pragma once

#include <windows.h>

class DesktopRenderer {
public:
    // One frame: X8R8G8B8, the renderer's width x height, rows back to back.
    virtual HRESULT Update(const void* pixels) = 0;
    // Shows the frames on the desktop.
    virtual HRESULT Show() = 0;
    virtual bool IsInitialized() = 0;

protected:
    ~DesktopRenderer() = default;
};
