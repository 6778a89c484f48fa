// The message box of a start-up the framework cannot survive.
#include "d3dapp.h"

// The help page and the support address are build settings (empty by default).
#ifndef QUELLMOOR_HELP_URL
#define QUELLMOOR_HELP_URL ""
#endif
#ifndef QUELLMOOR_SUPPORT_EMAIL
#define QUELLMOOR_SUPPORT_EMAIL ""
#endif

const char* GetStartupErrorText(HRESULT code, bool& translated)
{
    translated = true;
    switch (code) {
    case E_OUTOFMEMORY:
        return "Not enough memory.";
    case D3DAPPERR_NODIRECT3D:
        translated = false;
        return "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX is correctly "
               "installed on your\nsystem";
    case D3DAPPERR_NOCOMPATIBLEDEVICES:
        return "Could not find any compatible Direct3D devices.\nPlease refer to " QUELLMOOR_HELP_URL;
    case D3DAPPERR_NOWINDOWABLEDEVICES:
        translated = false;
        return "This sample cannot run in a desktop\nwindow with the current display settings.\nPlease change your "
               "desktop settings to a\n16- or 32-bit display mode and re-run this\nsample.";
    case D3DAPPERR_NOHARDWAREDEVICE:
        return "No hardware-accelerated Direct3D devices were found.\nPlease refer to " QUELLMOOR_HELP_URL "/";
    case D3DAPPERR_HALNOTCOMPATIBLE:
        translated = false;
        return "This program requires functionality that is\nnot available on your Direct3D hardware\naccelerator.";
    case D3DAPPERR_NOWINDOWEDHAL:
        translated = false;
        return "Your Direct3D hardware accelerator cannot\nrender into a window.\n";
    case D3DAPPERR_NODESKTOPHAL:
        translated = false;
        return "Your Direct3D hardware accelerator cannot\nrender into a window with the current\ndesktop display "
               "settings.\n";
    case D3DAPPERR_NOHALTHISMODE:
        translated = false;
        return "This sample requires functionality that is\nnot available on your Direct3D hardware\naccelerator with "
               "the current desktop display\nsettings.\n";
    case D3DAPPERR_NONZEROREFCOUNT:
        translated = false;
        return "A D3D object has a non-zero reference\ncount (meaning things were not properly\ncleaned up).";
    case D3DAPPERR_MEDIANOTFOUND:
        translated = false;
        return "Could not load required media.";
    case D3DAPPERR_RESETFAILED:
        translated = false;
        return "Could not reset the Direct3D device.";
    case D3DAPPERR_NOWALLPAPERPARENT:
        return "Could not initialize wallpaper mode. Please write us at " QUELLMOOR_SUPPORT_EMAIL;
    case D3DERR_OUTOFVIDEOMEMORY:
        return "Not enough video memory for selected mode.";
    default:
        translated = false;
        return "Generic application error. Enable\ndebug output for detailed information.";
    }
}

HRESULT CD3DApplication::ShowErrorMessage(HRESULT code)
{
    bool translated = false;
    const char* english = GetStartupErrorText(code, translated);
    std::string text = translated ? GetLocalizedString(english) : english;
    text += "\n\n";
    text += GetLocalizedString("This screensaver will now exit.");
    MessageBoxA(nullptr, text.c_str(), m_szWindowTitle, MB_ICONERROR);
    if (m_hWnd) {
        m_bActive = 0;
        PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
    }
    return code;
}
