// Windows, messages, monitors and message boxes as the framework uses them,
// over SDL2. How to use it: register a class with its window procedure,
// create windows of it, and pump with PeekMessageA / DispatchMessageA; SDL's
// events (keys, mouse, closing, focus) arrive as the matching WM_ messages,
// and SIGTERM, SIGINT and SIGHUP arrive as WM_CLOSE to every top-level window
// (a process that has not ended 10 seconds later is ended by SIGALRM).
// Without a display (no DISPLAY or WAYLAND_DISPLAY, or SDL cannot open one)
// windows are bookkeeping only: one headless monitor of 1024 x 768 at 60 Hz,
// and a window handle that the Direct3D layer draws for headless.
// A window handed over by a screensaver daemon (QmAdoptForeignWindow) is taken
// by the next top-level window that is created.
// Left out: menus, dialogs, child-window painting, clipboard, Unicode.
#pragma once

#include <libloaderapi.h>
#include <windef.h>

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
struct HICON__;
typedef HICON__* HICON;
typedef HICON HCURSOR;
struct HBITMAP__;
typedef HBITMAP__* HBITMAP;
struct HDC__;
typedef HDC__* HDC;
struct HBRUSH__;
typedef HBRUSH__* HBRUSH;
struct HMENU__;
typedef HMENU__* HMENU;
typedef void* HGDIOBJ;
typedef WORD ATOM;

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x, y, cx, cy;
    UINT flags;
};

// Messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_SETICON 0x0080
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MOUSEWHEEL 0x020A
#define WM_POWERBROADCAST 0x0218
#define WM_USER 0x0400

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define ICON_BIG 1
#define HTTRANSPARENT (-1)
#define HTCLIENT 1
#define MA_NOACTIVATE 3

// System commands (the low four bits are the system's own).
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_KEYMENU 0xF100
#define SC_CLOSE 0xF060
#define SC_SCREENSAVE 0xF140
#define SC_MONITORPOWER 0xF170

// Power broadcasts.
#define PBT_APMQUERYSUSPEND 0x0000
#define PBT_APMRESUMESUSPEND 0x0007
#define PBT_POWERSETTINGCHANGE 0x8013
struct POWERBROADCAST_SETTING {
    GUID PowerSetting;
    DWORD DataLength;
    BYTE Data[1];
};
extern const GUID GUID_MONITOR_POWER_ON;

// Window styles.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_OVERLAPPEDWINDOW 0x00CF0000L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_LAYERED 0x00080000L
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GCLP_HCURSOR (-12)
#define GCLP_HICON (-14)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOW 5
#define SW_SHOWNA 8
#define SW_MINIMIZE 6
#define SW_RESTORE 9

#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

#define MB_OK 0x00000000L
#define MB_ICONERROR 0x00000010L
#define MB_ICONWARNING 0x00000030L
#define MB_ICONINFORMATION 0x00000040L
#define IDOK 1

#define HWND_BROADCAST (reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0xFFFF)))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define BLACK_BRUSH 4

ATOM RegisterClassA(const WNDCLASSA* wndClass);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
BOOL ShowWindow(HWND hWnd, int command);
BOOL UpdateWindow(HWND hWnd);
BOOL CloseWindow(HWND hWnd);
BOOL GetWindowRect(HWND hWnd, LPRECT rect);
BOOL GetClientRect(HWND hWnd, LPRECT rect);
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
BOOL SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
LONG GetWindowLongA(HWND hWnd, int index);
// A window class's cursor (GCLP_HCURSOR) or icon (GCLP_HICON); 0 for others.
ULONG_PTR GetClassLongPtrA(HWND hWnd, int index);
BOOL ValidateRect(HWND hWnd, const RECT* rect);

BOOL PeekMessageA(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
BOOL PostMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
LRESULT DefWindowProcA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// A modal dialog of a text and push buttons, centred on the screen by the desktop: the
// Linux form of a small dialog resource with static texts and buttons.
struct DIALOGBUTTON {
    int id;
    LPCSTR text;
    BOOL isDefault; // pressed by Enter
    BOOL isCancel; // pressed by Escape
};
// The id of the button pressed; closeId when the dialog is closed or no display can show it.
INT_PTR ShowButtonDialog(LPCSTR caption, LPCSTR text, const DIALOGBUTTON* buttons, int count, int closeId);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HGDIOBJ GetStockObject(int object);
HCURSOR SetCursor(HCURSOR cursor);
int ShowCursor(BOOL show);
BOOL GetCursorPos(POINT* point);
BOOL ScreenToClient(HWND hWnd, POINT* point);

// Icons and cursors with their images: a monochrome one has no colour bitmap and
// a mask bitmap twice its height (the AND mask above the XOR image); a colour one
// has a mask and a colour bitmap of its size. The system's arrow (LoadCursorA with
// IDC_ARROW) is such an image too; icons of the executable (LoadIconA) are
// resource names and have no images here.
struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};
typedef ICONINFO* PICONINFO;
// Copies the bitmaps (TRUE): the caller deletes them with DeleteObject.
BOOL GetIconInfo(HICON icon, PICONINFO info);
HICON CreateIconIndirect(PICONINFO info);
BOOL DestroyIcon(HICON icon);
// A device context of the screen (hWnd null) or of a window of this process.
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC dc);

// Monitors and their display devices: one per monitor of MonitorList.h, named
// "\\.\DISPLAY1" and up; HMONITOR values are the monitor's index plus one.
struct DISPLAY_DEVICEA {
    DWORD cb;
    CHAR DeviceName[32];
    CHAR DeviceString[128];
    DWORD StateFlags;
    CHAR DeviceID[128];
    CHAR DeviceKey[128];
};
#define DISPLAY_DEVICE_ATTACHED_TO_DESKTOP 0x00000001
#define DISPLAY_DEVICE_PRIMARY_DEVICE 0x00000004
#define DISPLAY_DEVICE_MIRRORING_DRIVER 0x00000008

// The fields of a display's settings the framework reads.
struct DEVMODEA {
    WORD dmSize;
    DWORD dmFields;
    POINT dmPosition;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFrequency;
};
#define ENUM_CURRENT_SETTINGS (static_cast<DWORD>(-1))
#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD index, DISPLAY_DEVICEA* displayDevice, DWORD flags);
BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNum, DEVMODEA* devMode);
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);

// Linux additions.
// Starts SDL's video when a display is reachable (else only its events);
// true when windows will be real. Called once by the program's entry.
BOOL QmInitWindowSystem();
// The X window that a screensaver daemon handed over ("-window-id", "-root"
// or XSCREENSAVER_WINDOW); the next top-level window draws into it. Given
// before QmInitWindowSystem, the run's one display is the X screen the daemon
// named in DISPLAY, which holds that window (a daemon runs one program per screen).
void QmAdoptForeignWindow(unsigned long xWindow);
// The SDL window behind a handle, or null (headless or unknown).
struct SDL_Window;
SDL_Window* QmGetSDLWindow(HWND hWnd);
// Shown every SDL event before it becomes a message (the input state's feed); null for none.
union SDL_Event;
void QmSetEventObserver(void (*observer)(const SDL_Event& event));
// Makes a hidden window the wallpaper's desktop window (below all others, on
// every workspace, out of the task bar); FALSE without an X display.
BOOL QmMakeDesktopWindow(HWND hWnd);
