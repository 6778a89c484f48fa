// The thread's message queue: posted messages, SDL's events turned into
// window messages, the quit request and the termination signals.
#include "KeyCodes.h"
#include "WindowTable.h"

#include <SDL.h>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <deque>

namespace qmwindow {
namespace {

std::deque<MSG> g_Queue;
bool g_bQuitPosted = false;
int g_nQuitCode = 0;
std::atomic<int> g_nSignal{0};
void (*g_pEventObserver)(const SDL_Event&) = nullptr;

// The seconds a run has to end after a termination signal. A frame stuck in the
// GL driver on a window its owner destroyed (a daemon does so as it unblanks)
// never comes back to the message loop; SIGALRM's default action then ends it.
constexpr unsigned kEndDeadlineSeconds = 10;

void OnTerminationSignal(int signal)
{
    g_nSignal.store(signal);
    alarm(kEndDeadlineSeconds);
}

DWORD Now() { return static_cast<DWORD>(SDL_GetTicks()); }

void Post(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg = {hWnd, message, wParam, lParam, Now(), {}};
    g_Queue.push_back(msg);
}

HWND HandleOfEvent(Uint32 windowId)
{
    SDL_Window* sdl = SDL_GetWindowFromID(windowId);
    WindowRecord* window = sdl ? FindWindowBySDL(sdl) : nullptr;
    if (window)
        return window->handle;
    // Events of a foreign window (or none) go to the first top-level window.
    const std::vector<HWND> windows = TopLevelWindows();
    return windows.empty() ? nullptr : windows.front();
}

WPARAM MouseKeys(Uint32 buttons)
{
    WPARAM keys = 0;
    if (buttons & SDL_BUTTON_LMASK)
        keys |= 0x0001;
    if (buttons & SDL_BUTTON_RMASK)
        keys |= 0x0002;
    if (buttons & SDL_BUTTON_MMASK)
        keys |= 0x0010;
    return keys;
}

void Translate(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        for (HWND hWnd : TopLevelWindows())
            Post(hWnd, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT: {
        const HWND hWnd = HandleOfEvent(event.window.windowID);
        if (!hWnd)
            break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            Post(hWnd, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            Post(hWnd, WM_ACTIVATEAPP, TRUE, 0);
            Post(hWnd, WM_ACTIVATE, WA_ACTIVE, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST: {
            Post(hWnd, WM_ACTIVATE, WA_INACTIVE, 0);
            // The application stays active while the focus only moves to another of its windows
            // (one window per monitor); SDL has taken in the whole move by now.
            SDL_Window* focus = SDL_GetKeyboardFocus();
            if (!focus || !FindWindowBySDL(focus))
                Post(hWnd, WM_ACTIVATEAPP, FALSE, 0);
            break;
        }
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            Post(hWnd, WM_SIZE, 0, MAKELPARAM(event.window.data1, event.window.data2));
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            Post(hWnd, WM_PAINT, 0, 0);
            break;
        default:
            break;
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const HWND hWnd = HandleOfEvent(event.key.windowID);
        const UINT vk = VirtualKeyFromSDL(event.key.keysym.sym);
        if (!hWnd || !vk)
            break;
        const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
        const UINT message =
            event.type == SDL_KEYDOWN ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        // lParam: repeat count 1, the scan code, bit 30 for a held key, bits 30-31 on release.
        LPARAM lParam = 1 | (static_cast<LPARAM>(event.key.keysym.scancode & 0xFF) << 16);
        if (event.key.repeat)
            lParam |= 1L << 30;
        if (event.type == SDL_KEYUP)
            lParam |= 3L << 30;
        Post(hWnd, message, vk, lParam);
        break;
    }
    case SDL_MOUSEMOTION: {
        const HWND hWnd = HandleOfEvent(event.motion.windowID);
        if (!hWnd)
            break;
        Post(hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        Post(hWnd, WM_MOUSEMOVE, MouseKeys(event.motion.state), MAKELPARAM(event.motion.x, event.motion.y));
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const HWND hWnd = HandleOfEvent(event.button.windowID);
        if (!hWnd)
            break;
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        UINT message = 0;
        if (event.button.button == SDL_BUTTON_LEFT)
            message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        else if (event.button.button == SDL_BUTTON_RIGHT)
            message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        else if (event.button.button == SDL_BUTTON_MIDDLE)
            message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        if (message)
            Post(hWnd, message, MouseKeys(SDL_GetMouseState(nullptr, nullptr)),
                 MAKELPARAM(event.button.x, event.button.y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        const HWND hWnd = HandleOfEvent(event.wheel.windowID);
        if (hWnd)
            Post(hWnd, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(event.wheel.y * 120)) << 16, 0);
        break;
    }
    default:
        break;
    }
}

// Brings in what happened since the last look: a termination signal, then SDL's events.
void Pump()
{
    if (const int signal = g_nSignal.exchange(0)) {
        (void)signal;
        for (HWND hWnd : TopLevelWindows())
            Post(hWnd, WM_CLOSE, 0, 0);
    }
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (g_pEventObserver)
                g_pEventObserver(event);
            Translate(event);
        }
    }
}

bool Matches(const MSG& msg, HWND hWnd, UINT filterMin, UINT filterMax)
{
    if (hWnd && msg.hwnd != hWnd)
        return false;
    if (filterMin == 0 && filterMax == 0)
        return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

} // namespace
} // namespace qmwindow

using namespace qmwindow;

void QmSetEventObserver(void (*observer)(const SDL_Event& event)) { g_pEventObserver = observer; }

BOOL QmInitWindowSystem()
{
    // The layer answers termination signals itself (as WM_CLOSE), so that the
    // renderer ends through its normal clean-up.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL would hold off the X screen saver for every window; only a full-screen
    // screensaver run may, and it says so (SPI_SETSCREENSAVERRUNNING).
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // SDL would list the monitors of every X screen and take the first screen's
    // for a window at the origin of another, where no GL visual of the window's
    // screen is found. A daemon's window lies on the screen of DISPLAY: that
    // screen alone is the run's display.
    if (ForeignWindowPending())
        SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland))
        return FALSE;
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? TRUE : FALSE;
}

BOOL PeekMessageA(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg)
        return FALSE;
    Pump();
    for (auto it = g_Queue.begin(); it != g_Queue.end(); ++it) {
        if (!Matches(*it, hWnd, filterMin, filterMax))
            continue;
        *msg = *it;
        if (removeFlags & PM_REMOVE)
            g_Queue.erase(it);
        return TRUE;
    }
    // WM_QUIT comes once the queue holds nothing else.
    if (g_bQuitPosted && !hWnd && (filterMin == 0 || filterMin <= WM_QUIT) &&
        (filterMax == 0 || filterMax >= WM_QUIT)) {
        *msg = {nullptr, WM_QUIT, static_cast<WPARAM>(g_nQuitCode), 0, Now(), {}};
        if (removeFlags & PM_REMOVE)
            g_bQuitPosted = false;
        return TRUE;
    }
    return FALSE;
}

BOOL TranslateMessage(const MSG* msg) { return msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN); }

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg || !msg->hwnd)
        return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hWnd == HWND_BROADCAST) {
        for (HWND window : TopLevelWindows())
            Post(window, message, wParam, lParam);
        return TRUE;
    }
    if (!FindWindow(hWnd))
        return FALSE;
    Post(hWnd, message, wParam, lParam);
    return TRUE;
}

LRESULT SendMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hWnd == HWND_BROADCAST) {
        for (HWND window : TopLevelWindows())
            SendMessageA(window, message, wParam, lParam);
        return 0;
    }
    WindowRecord* window = FindWindow(hWnd);
    if (!window || !window->proc)
        return 0;
    return window->proc(hWnd, message, wParam, lParam);
}

void PostQuitMessage(int exitCode)
{
    g_bQuitPosted = true;
    g_nQuitCode = exitCode;
}

LRESULT DefWindowProcA(HWND hWnd, UINT message, WPARAM, LPARAM)
{
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_ERASEBKGND:
        return 1;
    default:
        return 0;
    }
}
