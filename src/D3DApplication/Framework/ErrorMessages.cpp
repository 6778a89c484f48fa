// The message box of a start-up the framework cannot survive.
#include "d3dapp.h"

#include "Utils/CodePages.h"
#include "Utils/Localization.h"
#include "Utils/Log.h"

// The help page and the support address are build settings (empty by default).
#ifndef QUELLMOOR_HELP_URL
#define QUELLMOOR_HELP_URL ""
#endif
#ifndef QUELLMOOR_SUPPORT_EMAIL
// Applies only when the build has not defined the name itself.
#define QUELLMOOR_SUPPORT_EMAIL ""
#endif

// Returns string literals, so the caller frees nothing. ShowErrorMessage passes this very wording
// to GetLocalizedString when translated is true, so a changed text must still be one that the
// translation recognises.
const char* GetStartupErrorText(HRESULT code, bool& translated)
{
    // Set before the switch, so a case needs to touch the flag only to switch translation off.
    translated = true;
    switch (code) {
    case E_OUTOFMEMORY:
        return "Not enough memory.";
    case D3DAPPERR_NODIRECT3D:
        return "Could not start the graphics system.";
    case D3DAPPERR_NOCOMPATIBLEDEVICES:
        return "Could not find any compatible graphics device.";
    case D3DAPPERR_NOWINDOWABLEDEVICES:
        // With the flag off, ShowErrorMessage shows this text in English whatever the language,
        // while its closing sentence still goes through translation.
        translated = false;
        return "This program cannot run in a desktop\nwindow with the current display settings.\nPlease change your "
               "desktop settings to a\n16- or 32-bit display mode and run it again.";
    case D3DAPPERR_NOHARDWAREDEVICE:
        return "No graphics device with hardware acceleration was found.";
    case D3DAPPERR_HALNOTCOMPATIBLE:
        translated = false;
        return "This program requires functionality that is\nnot available on your graphics hardware.";
    case D3DAPPERR_NOWINDOWEDHAL:
        translated = false;
        return "Your graphics hardware cannot\nrender into a window.\n";
    case D3DAPPERR_NODESKTOPHAL:
        translated = false;
        return "Your graphics hardware cannot\nrender into a window with the current\ndesktop display settings.\n";
    case D3DAPPERR_NOHALTHISMODE:
        translated = false;
        return "This program requires functionality that is\nnot available on your graphics hardware\nwith the current "
               "desktop display\nsettings.\n";
    case D3DAPPERR_NONZEROREFCOUNT:
        translated = false;
        return "A graphics object has a non-zero reference\ncount (meaning things were not properly\ncleaned up).";
    case D3DAPPERR_MEDIANOTFOUND:
        translated = false;
        return "Could not load required media.";
    case D3DAPPERR_RESETFAILED:
        translated = false;
        return "Could not reset the graphics device.";
    case D3DAPPERR_NOWALLPAPERPARENT:
        return "Could not initialize wallpaper mode.";
    case D3DAPPERR_NOOPENGL:
        return "This display offers no OpenGL (neither GLX nor EGL),\nwhich the landscape is drawn with.";
    case D3DAPPERR_OPENGLTOOOLD:
        return "The graphics driver offers no OpenGL 3.3 core context,\nwhich the landscape is drawn with.\nPlease "
               "update the graphics driver.";
    case D3DAPPERR_SCREENTOOSMALL:
        return "The screen is smaller than 640x480,\nthe least size the landscape is drawn in.";
    case D3DAPPERR_NOMONITOR:
        return "No monitor was found to draw on.";
    case D3DAPPERR_NODISPLAY:
        return "There is no display to draw on.\nStart it in a desktop session, or set DISPLAY.";
    // This code is Direct3D's own, not one of the framework's D3DAPPERR values. Both are plain
    // HRESULTs, so one switch serves them.
    case D3DERR_OUTOFVIDEOMEMORY:
        return "Not enough video memory for selected mode.";
    // Any code without a case ends here, and the text does not name the code.
    default:
        translated = false;
        return "Generic application error. Enable\ndebug output for detailed information.";
    }
}

// Sets address on every path. It can be non-null while the result is null, so callers must test
// the returned sentence, not the address.
const char* GetStartupErrorAddressSentence(HRESULT code, const char*& address)
{
    switch (code) {
    case D3DAPPERR_NOCOMPATIBLEDEVICES:
    case D3DAPPERR_NOHARDWAREDEVICE:
        address = QUELLMOOR_HELP_URL;
        return *address ? "Please refer to" : nullptr;
    case D3DAPPERR_NOWALLPAPERPARENT:
        address = QUELLMOOR_SUPPORT_EMAIL;
        return *address ? "Please write us at" : nullptr;
    default:
        address = nullptr;
        return nullptr;
    }
}

// Builds the text from the two lookups above, shows it, and then asks the window to close if there
// is one.
HRESULT CD3DApplication::ShowErrorMessage(HRESULT code)
{
    bool translated = false;
    const char* english = GetStartupErrorText(code, translated);
    // The log gets the English text before any translation, and before the message box holds up
    // the run until it is dismissed.
    LogPrintf(&MainLog, "Error: %s\n", english);
    std::string text = translated ? GetLocalizedString(english) : english;
    const char* address = nullptr;
    // The sentence is translated but the address is appended as it stands, giving a new line of
    // the form "Please refer to", a blank and the address.
    if (const char* sentence = GetStartupErrorAddressSentence(code, address))
        text += "\n" + GetLocalizedString(sentence) + " " + address;
    text += "\n\n";
    // Translated for every error, even when the text above it stays English.
    text += GetLocalizedString("This screensaver will now exit.");
    // The text is in the language's code page; the box and stderr show UTF-8.
    MessageBoxA(nullptr, CodePageToUtf8(text, Localization::GetCodePage()).c_str(), m_szWindowTitle, MB_ICONERROR);
    // A start-up can fail before the window exists; then there is nothing to close and the caller
    // has only the returned code to act on.
    if (m_hWnd) {
        m_bActive = 0;
        // Posted rather than sent, so the close is handled when messages are next dispatched,
        // after this method has returned.
        PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
    }
    // The code comes back unchanged, so a caller can report an error and return it in one
    // statement.
    return code;
}
