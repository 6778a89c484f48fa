// Wallpaper mode: the menu's commands (start, stop, restart, sounds, music,
// settings, autostart, exit), the pause while a screensaver runs, and the
// autostart entry of the desktop session.
#include "ScreensaverAppInclude.h"

#include "MusicPlayer.h"
#include "RenderToDesktop.h"
#include "RootBackground.h"
#include "Utils/Log.h"

#include <mmsystem.h>

#include <spawn.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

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

// The command line as an Exec value of a desktop entry: the quoted argument's
// own escapes, then the escapes of the entry's string values, and %% for %.
std::string ExecValue(const std::string& commandLine)
{
    std::string value;
    for (char c : commandLine) {
        if (c == '\\')
            value += "\\\\\\\\";
        else if (c == '`' || c == '$')
            value += std::string("\\\\") + c;
        else if (c == '%')
            value += "%%";
        else
            value += c;
    }
    return value;
}

} // namespace

std::string BuildWallpaperCommandLine() { return "\"" + RunningProgram() + "\" /w"; }

std::string CScreensaverApp::AutostartEntryPath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string folder;
    if (config && *config == '/')
        folder = config;
    else if (home && *home)
        folder = std::string(home) + "/.config";
    else
        return std::string();
    return folder + "/autostart/TarnwickAnimatedWallpaper.desktop";
}

void CScreensaverApp::ReadAutostart()
{
    std::ifstream entry(AutostartEntryPath());
    if (!entry)
        return;
    std::string line;
    std::string exec;
    while (std::getline(entry, line))
        if (line.rfind("Exec=", 0) == 0)
            exec = line.substr(5);
    m_bAutostart = !exec.empty() && Lower(exec) == Lower(ExecValue(BuildWallpaperCommandLine()));
}

// Turning autostart off removes the entry: an empty one would still be a start-up entry.
void CScreensaverApp::WriteAutostart()
{
    if (!m_bAutostartChanged)
        return;
    const std::string path = AutostartEntryPath();
    if (path.empty()) {
        LogPrintf(&MainLog, "Error: no configuration folder for the autostart entry\n");
        return;
    }
    if (!m_bAutostart) {
        if (std::remove(path.c_str()) != 0 && errno != ENOENT)
            LogPrintf(&MainLog, "Error: can't remove %s: %s\n", path.c_str(), std::strerror(errno));
        return;
    }
    const std::string folder = path.substr(0, path.rfind('/'));
    std::string made;
    for (size_t slash = 1; slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        made = folder.substr(0, slash);
        mkdir(made.c_str(), 0700);
    }
    mkdir(folder.c_str(), 0700);
    const std::string temporary = path + ".new";
    {
        std::ofstream entry(temporary, std::ios::trunc);
        // The scene class names the wallpaper after this constructor ran ("/a").
        const std::string name = m_strWallpaperAppName.empty() ? "Animated Wallpaper" : m_strWallpaperAppName;
        entry << "[Desktop Entry]\nType=Application\nName=" << name
              << "\nExec=" << ExecValue(BuildWallpaperCommandLine()) << "\nTerminal=false\n";
        if (!entry.flush()) {
            LogPrintf(&MainLog, "Error: can't write %s\n", temporary.c_str());
            std::remove(temporary.c_str());
            return;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        LogPrintf(&MainLog, "Error: can't write %s: %s\n", path.c_str(), std::strerror(errno));
        std::remove(temporary.c_str());
    }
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
        StartSettingsProgram();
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

// Once a second: a screensaver run that starts pauses a running wallpaper;
// the wallpaper resumes once that run's instance lock is free again.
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
    if (m_bWallpaperPaused && !m_bActive && !CInstanceLock::IsTaken("Tarnwick Screensaver")) {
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
    // A pause notice while stopped is taken and ignored.
    if (m_InstanceLock.TakeNotice(CInstanceLock::Pause) && m_bActive) {
        LogPrintf(&MainLog, "A screensaver started: the wallpaper pauses\n");
        m_bActive = 0;
        MuteForStop();
        m_bWallpaperPaused = 1;
    }
}
