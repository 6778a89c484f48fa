// Wallpaper mode: the tray icon, its menu and its balloons. The menu lives on
// the tray's own thread; what the user chooses there comes back through the
// tray's queue and runs here, on the main thread, between frames.
#include "ScreensaverAppInclude.h"

#include "Utils/CodePages.h"
#include "Utils/Localization.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cstring>

namespace {

// Longer text is cut so that the terminator fits: a field of 64 bytes takes 63 bytes of text. The
// size must be at least 1, since size - 1 would wrap around at 0.
void CopyText(char* target, size_t size, const std::string& text)
{
    const size_t length = std::min(text.size(), size - 1);
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

} // namespace

void CScreensaverApp::AddTrayIcon()
{
    // The structure is kept as a member because the balloon and the removal find the icon again by
    // its window and uID.
    m_TrayIconData = {};
    m_TrayIconData.cbSize = sizeof(m_TrayIconData);
    m_TrayIconData.hWnd = m_hWnd;
    m_TrayIconData.uID = 15;
    m_TrayIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_TrayIconData.uCallbackMessage = 2024;
    m_TrayIconData.hIcon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(100));
    CopyText(m_TrayIconData.szTip, sizeof(m_TrayIconData.szTip), m_strWallpaperAppName);
    m_bTrayIconAdded = Shell_NotifyIconA(NIM_ADD, &m_TrayIconData) != FALSE;
    if (!m_bTrayIconAdded)
        LogPrintf(&MainLog, "No tray icon: the desktop has no display for it\n");
    // No real state is negative, so the call below is sure to send the first menu.
    m_iTrayMenuState = -1;
    ServeTrayMenu();
}

void CScreensaverApp::RemoveTrayIcon()
{
    if (m_bTrayIconAdded)
        Shell_NotifyIconA(NIM_DELETE, &m_TrayIconData);
    // Clearing the flag makes a second removal harmless and ends the work of ServeTrayMenu.
    m_bTrayIconAdded = false;
}

std::vector<QmTrayMenuItem> CScreensaverApp::TrayMenuItems()
{
    auto item = [&](UINT id, const char* text, UINT flags) {
        const std::string localized = GetLocalizedString(text); // the first text chooses the language
        // The code page is asked for in a statement of its own, after the text: GetLocalizedString
        // may only now set the language that decides it.
        return QmTrayMenuItem{flags, id, CodePageToUtf8(localized, Localization::GetCodePage())};
    };
    const QmTrayMenuItem separator{MF_SEPARATOR, 0, std::string()};
    // Start and Stop are greyed in turn by m_bActive, so just one of them can be chosen. The ids
    // come back through the queue to HandleWallpaperCommand.
    std::vector<QmTrayMenuItem> items = {
        item(TrayStart, "Start", m_bActive ? MF_GRAYED : MF_STRING),
        item(TrayStop, "Stop", m_bActive ? MF_STRING : MF_GRAYED),
        separator,
        item(TrayRestart, "Restart", MF_STRING),
        separator,
    };
    if (m_bTraySoundItem)
        items.push_back(item(TraySounds, "Enable sounds", IsSoundsInWallpaperOn() ? MF_CHECKED : MF_STRING));
    if (m_bTrayMusicItem)
        items.push_back(item(TrayMusic, "Enable music", IsMusicInWallpaperOn() ? MF_CHECKED : MF_STRING));
    items.push_back(separator);
    items.push_back(item(TraySettings, "Settings...", MF_STRING));
    items.push_back(separator);
    items.push_back(item(TrayAutostart, "Run when I log in", m_bAutostart ? MF_CHECKED : MF_STRING));
    items.push_back(separator);
    items.push_back(item(TrayExit, "Exit", MF_STRING));
    return items;
}

void CScreensaverApp::ServeTrayMenu()
{
    if (!m_bTrayIconAdded)
        return;
    UINT id = 0;
    // The queue is emptied before the state is worked out, so the menu already shows what these
    // commands changed.
    while (QmTakeTrayCommand(&id)) {
        LogPrintf(&MainLog, "Tray menu: command %u\n", id);
        HandleWallpaperCommand(static_cast<int>(id));
    }
    // The menu shows the running state and the three switches.
    const int state = (m_bActive ? 1 : 0) | (IsSoundsInWallpaperOn() ? 2 : 0) | (IsMusicInWallpaperOn() ? 4 : 0) |
                      (m_bAutostart ? 8 : 0);
    // The menu is rebuilt only on a change. Running with sounds and autostart on but music off is
    // 1 + 2 + 8 = 11; switching autostart off gives 3 and a new menu. Changing m_bTraySoundItem or
    // m_bTrayMusicItem alone does not trigger one.
    if (state != m_iTrayMenuState) {
        m_iTrayMenuState = state;
        QmSetTrayMenu(TrayMenuItems());
    }
}

void CScreensaverApp::ShowTrayBalloon(const std::string& text)
{
    const std::string localized = GetLocalizedString(text);
    const std::string shown = CodePageToUtf8(localized, Localization::GetCodePage());
    // A copy is changed, so the stored icon data keeps its flags and tip; NIF_INFO alone limits
    // the update to the balloon.
    NOTIFYICONDATAA balloon = m_TrayIconData;
    balloon.uFlags = NIF_INFO;
    balloon.dwInfoFlags = NIIF_INFO;
    balloon.uTimeout = 3000;
    CopyText(balloon.szInfoTitle, sizeof(balloon.szInfoTitle), m_strWallpaperAppName);
    CopyText(balloon.szInfo, sizeof(balloon.szInfo), shown);
    // Without an icon, or if the balloon is refused, the message goes to the log instead.
    if (!m_bTrayIconAdded || !Shell_NotifyIconA(NIM_MODIFY, &balloon))
        LogPrintf(&MainLog, "%s: %s\n", m_strWallpaperAppName.c_str(), shown.c_str());
}
