// The notification-area icon (Shell_NotifyIconA) over libayatana-appindicator3:
// a StatusNotifierItem where the desktop has a host for it, else an icon in the
// X11 system tray. The icon, its tip and its menu live on a thread of their own
// (the toolkit's loop); the tray host shows the menu when the user clicks, and a
// chosen item is queued for the program's main thread (QmTakeTrayCommand).
// Balloon texts (NIF_INFO) go out as desktop notifications. Texts are UTF-8.
// One icon per process.
#pragma once

#include "winuser.h"

#include <string>
#include <vector>

#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002

#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004
#define NIF_INFO 0x00000010

#define NIIF_INFO 0x00000001

struct NOTIFYICONDATAA {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    CHAR szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    CHAR szInfo[256];
    UINT uTimeout;
    CHAR szInfoTitle[64];
    DWORD dwInfoFlags;
};

// NIM_ADD starts the tray thread and shows the icon (hIcon: an icon resource of
// the executable, LoadIconA; its data is a PNG); it fails when there is no display
// for the toolkit. NIM_MODIFY changes the tip or the icon, or with NIF_INFO sends
// the balloon as a notification: FALSE when no notification service took it.
// NIM_DELETE removes the icon and ends the thread.
BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data);

#define MF_STRING 0x00000000
#define MF_GRAYED 0x00000001
#define MF_CHECKED 0x00000008
#define MF_SEPARATOR 0x00000800

struct QmTrayMenuItem {
    UINT uFlags; // MF_STRING or MF_SEPARATOR, with MF_GRAYED and MF_CHECKED
    UINT uID;
    std::string text;
};

// Replaces the icon's menu (the tray host shows the current one at the next click).
BOOL QmSetTrayMenu(const std::vector<QmTrayMenuItem>& items);
// The next item the user chose, oldest first; FALSE when none is waiting. Safe from any thread.
BOOL QmTakeTrayCommand(UINT* id);
