// Wallpaper mode: the menu's commands (start, stop, restart, sounds, music,
// settings, autostart, exit), the pause while a screensaver runs, and the
// autostart entry of the desktop session.
#include "ScreensaverAppInclude.h"

#include "MusicPlayer.h"
#include "RenderToDesktop.h"
#include "RootBackground.h"
#include "Utils/Log.h"
#include "Utils/WallpaperAutostart.h"

#include <mmsystem.h>
#include <powerapi.h>

#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

std::string RunningProgram()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

std::string BuildWallpaperCommandLine() { return "\"" + RunningProgram() + "\" /w"; }

void CScreensaverApp::ReadAutostart()
{
    std::string command;
    if (WallpaperAutostart::ReadCommand(command))
        m_bAutostart = !command.empty() && Lower(command) == Lower(BuildWallpaperCommandLine());
}

// Turning autostart off keeps the Run value, empty, and removes the session's entry.
void CScreensaverApp::WriteAutostart()
{
    if (!m_bAutostartChanged)
        return;
    // The scene class names the wallpaper after this constructor ran ("/a").
    const std::string name = m_strWallpaperAppName.empty() ? "Animated Wallpaper" : m_strWallpaperAppName;
    WallpaperAutostart::WriteCommand(m_bAutostart ? BuildWallpaperCommandLine() : std::string(), name);
}

bool CScreensaverApp::HandleWallpaperCommand(int id)
{
    switch (id) {
    case TrayExit:
        ExitWallpaper();
        return true;
    case TrayStart:
        StartWallpaper();
        return true;
    case TrayStop:
        StopWallpaper();
        return true;
    case TrayRestart:
        RestartWallpaper();
        return true;
    case TraySounds:
        ToggleSoundsInWallpaper();
        return true;
    case TrayMusic:
        ToggleMusicInWallpaper();
        return true;
    case TraySettings:
        StartSettingsProgram(true);
        return true;
    case TrayAutostart:
        m_bAutostart = !m_bAutostart;
        m_bAutostartChanged = true;
        WriteAutostart();
        return true;
    default:
        return false;
    }
}

bool CScreensaverApp::DesktopChanged()
{
    if (m_DesktopMonitors.empty())
        return false;
    return qmwindow::DesktopMonitors() != m_DesktopMonitors;
}

void CScreensaverApp::StopWallpaper()
{
    m_bActive = 0;
    if (m_pRenderToDesktop && m_pRenderToDesktop->m_bReady)
        m_pRenderToDesktop->RestoreDesktop();
    else if (m_bDesktopComposition)
        ShowWindow(m_hWnd, SW_HIDE);
    MuteForStop();
}

void CScreensaverApp::MuteForStop()
{
    if (m_bSoundReady && IsSoundsInWallpaperOn() && !m_bSoundsMutedByStop) {
        SoundObject::ToggleMuteAll();
        m_bSoundsMutedByStop = 1;
    }
    if (m_pMusicPlayer && IsMusicInWallpaperOn() && !m_bMusicMutedByStop) {
        m_pMusicPlayer->ToggleMute();
        m_bMusicMutedByStop = 1;
    }
}

void CScreensaverApp::UnmuteAfterStop()
{
    if (m_bSoundReady && IsSoundsInWallpaperOn() && m_bSoundsMutedByStop) {
        SoundObject::ToggleMuteAll();
        m_bSoundsMutedByStop = 0;
    }
    if (m_pMusicPlayer && IsMusicInWallpaperOn() && m_bMusicMutedByStop) {
        m_pMusicPlayer->ToggleMute();
        m_bMusicMutedByStop = 0;
    }
}

void CScreensaverApp::StartWallpaper()
{
    LogPrintf(&MainLog, "Start wallpaper: desktop window %s\n", m_bDesktopComposition ? "Enabled" : "Disabled");
    // A new desktop size needs a new device: the program starts afresh.
    D3DDISPLAYMODE mode{};
    const D3DDISPLAYMODE& desktop = m_Adapters[m_dwCurrentMonitor].d3ddmDesktop;
    if ((m_pD3D && SUCCEEDED(m_pD3D->GetAdapterDisplayMode(m_dwCurrentMonitor, &mode)) &&
         (mode.Width != desktop.Width || mode.Height != desktop.Height)) ||
        DesktopChanged()) {
        RestartWallpaper();
    } else {
        // The time spent stopped counts for nothing.
        m_pGlobalTimer->SetTime(static_cast<float>(m_pGlobalTimer->GetTime()));
        m_bActive = 1;
        if (m_pRenderToDesktop && m_pRenderToDesktop->m_bReady)
            m_pRenderToDesktop->ApplyBackground();
        else if (m_bDesktopComposition)
            ShowWindow(m_hWnd, SW_SHOWNA);
    }
    UnmuteAfterStop();
}

// Starts the program again by its path with "/w" (never through a command text
// a shell would read); this instance closes whether that worked or not.
void CScreensaverApp::RestartWallpaper()
{
    const std::string program = RunningProgram();
    LogPrintf(&MainLog, "Restarting %s ... ", BuildWallpaperCommandLine().c_str());
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("/w"), nullptr};
    pid_t child = 0;
    const int error = program.empty() ? ENOENT : posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ);
    if (error == 0)
        LogPrintf(&MainLog, "succeeded\n");
    else
        LogPrintf(&MainLog, "failed (%d)\n", error);
    MainLog.Close();
    m_bActive = 0;
    PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
}

void CScreensaverApp::ExitWallpaper()
{
    m_bActive = 0;
    PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
}

// The wallpaper pauses while any screensaver runs: a run of ours (its notice
// comes at its start, its instance lock tells when it ends), the X server's
// saver, a daemon's dark screen or a locked session.
bool CScreensaverApp::ScreensaverRuns()
{
    BOOL running = FALSE;
    return CInstanceLock::IsTaken("Tarnwick Screensaver") ||
           (SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0) && running);
}

void CScreensaverApp::PauseWallpaper(const char* reason)
{
    LogPrintf(&MainLog, "%s: the wallpaper pauses\n", reason);
    m_bActive = 0;
    MuteForStop();
    m_bWallpaperPaused = 1;
}

// Once a second: the pause while a screensaver runs, the desktop's changes,
// and the settings programs the menu started that have ended since.
void CScreensaverApp::CheckWallpaperPause()
{
    const DWORD now = timeGetTime();
    if (!m_bPauseCheckStarted) {
        m_bPauseCheckStarted = true;
        m_dwLastPauseCheck = now;
    }
    if (now - m_dwLastPauseCheck < 1000)
        return;
    m_dwLastPauseCheck = now;
    ReapSettingsPrograms();
    // A pause notice while stopped is taken and ignored.
    const bool notice = m_InstanceLock.TakeNotice(CInstanceLock::Pause);
    if (m_bWallpaperPaused && !m_bActive && !ScreensaverRuns()) {
        LogPrintf(&MainLog, "The screensaver ended: the wallpaper goes on\n");
        m_pGlobalTimer->SetTime(static_cast<float>(m_pGlobalTimer->GetTime()));
        m_bActive = 1;
        UnmuteAfterStop();
        m_bWallpaperPaused = 0;
    }
    // New monitors or a new desktop size need a new device: the program starts afresh.
    if (m_bActive && DesktopChanged()) {
        LogPrintf(&MainLog, "The desktop's monitors changed: the wallpaper starts again\n");
        RestartWallpaper();
        return;
    }
    // A background another program set wins over the wallpaper's: it stops and says so.
    if (m_bActive && m_pRenderToDesktop && qmwindow::RootPictureReplaced()) {
        StopWallpaper();
        ShowTrayBalloon("Wallpaper has been stopped.");
    }
    if (m_bActive && notice)
        PauseWallpaper("A screensaver started");
    else if (m_bActive && ScreensaverRuns())
        PauseWallpaper("A screensaver runs");
}
