// CScreensaverApp: the screensaver and animated-wallpaper layer between the
// Direct3D framework and the product's scene class. It holds the product's
// names, the user settings, the tunable parameters, the application font and
// text batch, the main scene, the sounds and the music player and the hot-key
// help list, keeps one running instance per mode, and adds the operations a
// scene class fills in (loading, releasing and drawing its scene) or may
// replace (settings, sounds).
//     class CQuellmoor : public CScreensaverApp { ... LoadScene, ReleaseScene,
//                                                 RenderScene, UpdateFrame ... };
#pragma once

#include "HelpLine.h"
#include "InstanceLock.h"
#include "d3dapp.h"

#include "Graphics/CachedText.h"
#include "Graphics/Font.h"
#include "Graphics/TexMap.h"
#include "Scene/Scene.h"
#include "Utils/LocalTimer.h"
#include "Utils/RunLog.h"
#include "Utils/SettingsTree.h"
#include "Utils/TuningControl/TuningControl.h"
#include "SoundObject.h"

#include <RootBackground.h>
#include <shellapi.h>

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

// The command that starts this program as the wallpaper: the quoted path and "/w".
std::string BuildWallpaperCommandLine();

class CDeviceStateManager;
class CMusicPlayer;

class CScreensaverApp : public CD3DApplication,
                        public TuningControl::CChangeHandler,
                        public Scene::CLoadingProgressHandler,
                        public SoundObject::CLoadingProgressHandler,
                        public Map::CTextureSizeModifier {
public:
    explicit CScreensaverApp(std::string commandLine);
    ~CScreensaverApp() override;
    CScreensaverApp(const CScreensaverApp&) = delete;
    CScreensaverApp& operator=(const CScreensaverApp&) = delete;

    // The interface bases.
    void OnChange(const std::string& name, const float& value) override;
    // Draws a loading frame and works off the window messages that came meanwhile.
    void OnLoadingProgress(int, int) override;
    void ModifyTextureSize(const std::string& name, UINT& width, UINT& height) override;

    // The framework's operations this layer replaces.
    HRESULT InitSettings() override;
    HRESULT InitDeviceObjects() override;
    HRESULT RestoreDeviceObjects() override;
    HRESULT UpdateFrame() override = 0;
    HRESULT Render() override;
    HRESULT DestroyDeviceObjects() override;
    void OnIdle() override;
    void SelectDisplayMode(DWORD monitor) override;
    HRESULT Create(HINSTANCE instance) override;
    INT Run() override;
    LRESULT HandleMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    std::string GetLocalizedString(const std::string& text) override;
    const char* GetProductName() override { return m_strProductName.c_str(); }
    const char* GetShortName() override { return m_strShortName.c_str(); }
    const char* GetVersion() override { return m_strVersion.c_str(); }
    const char* GetLanguage() override;
    const char* GetBuildHash() override;

    // Operations added by this layer, in the order a scene class sees them.
    virtual void UpdateSounds() { }
    virtual void DrawLoadingScreen(int step);
    virtual void DrawHelpLines(D3DCOLOR color, unsigned x, unsigned y, unsigned lineHeight);
    virtual void DrawLoadingScreenOverlay() { }
    virtual int GetHelpState();
    virtual void ShowHelp();
    virtual std::string GetInstallFolder(const std::string& fileName);
    virtual std::string CheckSceneFile();
    virtual bool OnKeyDown(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool OnMouseMove(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool OnMonitorPower(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool EnableTuningControl(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool SaveTuningValues(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    virtual void LoadScene() = 0;
    virtual int InitSounds();
    virtual int ReadSettings();
    virtual void ApplySettings();
    virtual void SetSoundsVolume(int percent, bool only3D);
    virtual void FreeSounds();
    virtual void ReleaseScene() = 0;
    virtual void UpdateSoundListener();
    virtual void RenderScene() = 0;
    virtual void SetTextureFiltering();
    virtual bool OnHotKey(int key);
    virtual void AddHelpLine(int key, int unused, UINT message, const std::string& keyText,
                             const std::string& description, HelpLine::Action action, intptr_t argument);

    // Sounds: never null; without DirectSound the object has no buffer and is silent.
    SoundObject* LoadSound(const char* fileName, bool is3D, bool controlFrequency);
    SoundObject* LoadSoundByName(const std::string& name, bool is3D, bool controlFrequency);
    // The wallpaper's "Enable sounds" and "Enable music" switches.
    void ToggleSoundsInWallpaper();
    void ToggleMusicInWallpaper();
    bool IsSoundsInWallpaperOn();
    bool IsMusicInWallpaperOn();
    // Wallpaper mode: the tray menu's commands and the desktop session's autostart entry.
    enum TrayMenuCommand {
        TrayExit = 1001,
        TrayStart = 1002,
        TrayStop = 1003,
        TraySettings = 1004,
        TrayAutostart = 1006,
        TrayRestart = 1007,
        TraySounds = 1008,
        TrayMusic = 1009,
    };
    // False for an id that is no menu command (0: the menu was dismissed).
    bool HandleWallpaperCommand(int id);
    void StartWallpaper();
    void StopWallpaper();
    void RestartWallpaper();
    void ExitWallpaper();
    void ReadAutostart();
    void WriteAutostart();
    // The tray icon: added once the wallpaper output is up, removed at the end of the run.
    void AddTrayIcon();
    void RemoveTrayIcon();
    // The menu's entries in the user's language, with the states of this moment.
    std::vector<QmTrayMenuItem> TrayMenuItems();
    // Gives the tray the menu again when a state it shows changed; runs the chosen commands.
    void ServeTrayMenu();
    // A desktop notification from the tray icon; logged when no notification service takes it.
    void ShowTrayBalloon(const std::string& text);
    // The monitors differ from those the wallpaper was set up for (m_DesktopMonitors).
    bool DesktopChanged();
    void InitFonts();
    float GetMonitorAspectRatio();
    // Fills the help list: F1, F (when enabled), M, P, S (not in wallpaper mode), F9 (when recording is on).
    void RegisterHotKeys();

    // The settings key: "Software\Tarnwick\" + the application name, in both modes.
    std::string SettingsKey() const;
    // The integer setting, 0 when it is missing or of another type.
    int GetIntSetting(const std::string& name);

    std::string m_strProductName = "Simple";
    std::string m_strAppName;
    std::string m_strWallpaperAppName;
    std::string m_strShortName = "simple";
    std::string m_strVersion;
    std::string m_strBuildHash;
    CInstanceLock m_InstanceLock;
    BYTE m_bWallpaperPaused = 0;
    bool m_bAutostart = false;
    bool m_bAutostartChanged = false;
    NOTIFYICONDATAA m_TrayIconData = {};
    std::vector<qmwindow::MonitorArea> m_DesktopMonitors;
    bool m_bTrayIconAdded = false;
    // The menu shows the sound and music switches (always, as things are).
    bool m_bTraySoundItem = true;
    bool m_bTrayMusicItem = true;
    // The states the tray's menu shows now; -1: no menu given yet.
    int m_iTrayMenuState = -1;
    Font m_Font;
    CachedText m_Text;
    float m_fTextScale = 1.0f;
    std::unique_ptr<Scene> m_pMainScene;
    BYTE m_bSplashWanted = 1;
    CMusicPlayer* m_pMusicPlayer = nullptr;
    std::vector<SoundObject*> m_Sounds;
    BYTE m_bMusicSetupPending = 1;
    BYTE m_bMusicReady = 0;
    BYTE m_bSoundSetupPending = 1;
    BYTE m_bSoundReady = 0;
    BYTE m_bAmbientStarted = 0;
    BYTE m_bSoundsMutedByStop = 0;
    BYTE m_bMusicMutedByStop = 0;
    CSettingsTree m_Settings;
    float m_fGamma = 1.0f;
    BOOL m_bShowFPS = 0;
    BYTE m_bShowFPSChanged = 0;
    CDeviceStateManager* m_pStateManager = nullptr;
    CLocalTimer m_Timer;
    BYTE m_bFPSKeyDisabled = 1;
    BYTE m_bMuteKeyDisabled = 0;
    unsigned m_uLoadingDone = 0;
    unsigned m_uLoadingTotal = 0;
    float m_fAspectRatio = 4.0f / 3.0f;
    D3DVIEWPORT9 m_Viewport = {};
    int m_iHelpOffset = 0;
    float m_LineSpacing[4] = {1.5f, 1.35f, 1.2f, 1.1f};
    D3DCOLOR m_ClearColor = 0xFF000000;
    BYTE m_bFirstFrameDrawn = 0;
    int m_bHighQualityTextures = 1;
    BYTE m_bOpenSettingsOnExit = 0;
    BYTE m_bTuningPanelShown = 1;
    TuningControl m_Tuning;
    int m_iFirstMouseX = -1;
    int m_iFirstMouseY = -1;
    std::vector<HelpLine> m_HelpLines;
    int m_nFPSFrames = 0;
    float m_fFPSLowest = 0;
    float m_fFPSHighest = 0;
    float m_fFPSStartTime = 0;

protected:
    // The loading screen's state between its frames.
    struct LoadingScreenState {
        BYTE lastPercent = 255;
        double lastDrawTime = -1;
        bool layoutDone = false;
        IDirect3DTexture9* logo = nullptr;
        RECT logoRect = {};
        float bottomLimit = 0;
    };
    // What the frame drawing reads once, at the first frame.
    struct FrameOverlaySettings {
        bool read = false;
        bool panel = false;
        float shadowX = 0, shadowY = 0;
        D3DXCOLOR color = D3DXCOLOR(0, 0, 0, 1);
        bool rateSampled = false;
        bool memoryLogged = false;
    };

    // The line gap for the back buffer's width (1.5 up to 640 pixels ... 1.0 above 1280).
    float LineSpacing() const;
    // Clears m_bActive and posts WM_CLOSE: the end of a screensaver run.
    void CloseRun();
    // Stored settings of the wrong type or out of range go back to their defaults.
    void CheckStoredSettings();
    // The single-instance lock of the mode.
    const char* InstanceName() const;
    // Where this run logs: one file per kind of run (screensaver, preview, wallpaper).
    std::string LogFilePath() const;
    RunKind GetRunKind() const;
    // From the wallpaper's menu it returns at once; after a run it waits for the program.
    void StartSettingsProgram(bool fromMenu);
    // Collects the settings programs the menu started that have ended (never waits).
    void ReapSettingsPrograms();
    void ApplyDistanceFactor();
    // An integer setting written to the registry as the settings program writes it.
    void WriteSwitch(const char* name, int value);
    void TakeScreenshot();
    void ReportWindowRect();
    void ReleaseLogo();
    // Wallpaper mode, once a second from OnIdle: pause while any screensaver runs, resume after it.
    void CheckWallpaperPause();
    bool ScreensaverRuns();
    void PauseWallpaper(const char* reason);
    // A stop or pause mutes the channels switched on for the wallpaper; a start unmutes them.
    void MuteForStop();
    void UnmuteAfterStop();

    std::string m_strCommandLine;
    std::string m_strWindowTitle;
    bool m_bAutostartSwitch = false;
    bool m_bLanguageChosen = false;
    // A WM_CLOSE arrived while loading: the run ends once loading is done.
    BYTE m_bCloseWhileLoading = 0;
    bool m_bPauseCheckStarted = false;
    // Settings programs started from the menu that have not been reaped yet.
    std::vector<pid_t> m_SettingsPrograms;

public:
    // In a daemon's window: the monitor it lies on (from 1; 0 unknown). A daemon
    // runs one program per monitor at once, so each after the first logs apart.
    int m_iDaemonMonitor = 0;
    DWORD m_dwLastPauseCheck = 0;
    LoadingScreenState m_LoadingScreen;
    FrameOverlaySettings m_Overlay;
};
