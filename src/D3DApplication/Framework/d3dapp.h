// CD3DApplication: the Direct3D 9 application framework under the
// screensaver application. It owns the Direct3D object and device, the
// application window, the tables of adapters, modes and monitors, the main
// loop with its frame pacing, the power-management countdowns and the
// testing mode, and calls the virtual operations a subclass fills in.
#pragma once

#include "Graphics/FormatName.h"
#include "UsageStatisticsConfig.h"
#include "Utils/Timer.h"

#include <d3d9.h>
#include <synchevents.h>
#include <windows.h>
#include <winuser.h>

#include <memory>
#include <string>

class CManagedTexture;
class CMultimediaTimer;
class CRenderToTexture;
class CUsageStatistics;
class RenderToDesktop;

// Results of the framework's start-up, shown by ShowErrorMessage.
enum : HRESULT {
    D3DAPPERR_NODIRECT3D = static_cast<HRESULT>(0x82000001),
    D3DAPPERR_NOCOMPATIBLEDEVICES = static_cast<HRESULT>(0x82000003),
    D3DAPPERR_NOWINDOWABLEDEVICES = static_cast<HRESULT>(0x82000004),
    D3DAPPERR_NOHARDWAREDEVICE = static_cast<HRESULT>(0x82000005),
    D3DAPPERR_HALNOTCOMPATIBLE = static_cast<HRESULT>(0x82000006),
    D3DAPPERR_NOWINDOWEDHAL = static_cast<HRESULT>(0x82000007),
    D3DAPPERR_NODESKTOPHAL = static_cast<HRESULT>(0x82000008),
    D3DAPPERR_NOHALTHISMODE = static_cast<HRESULT>(0x82000009),
    D3DAPPERR_NONZEROREFCOUNT = static_cast<HRESULT>(0x8200000A),
    D3DAPPERR_MEDIANOTFOUND = static_cast<HRESULT>(0x8200000B),
    D3DAPPERR_RESETFAILED = static_cast<HRESULT>(0x8200000C),
    D3DAPPERR_NOWALLPAPERPARENT = static_cast<HRESULT>(0x8200000D),
    // The display offers no OpenGL at all (neither GLX nor EGL).
    D3DAPPERR_NOOPENGL = static_cast<HRESULT>(0x8200000E),
    // OpenGL is there, but not the version the device layer draws with.
    D3DAPPERR_OPENGLTOOOLD = static_cast<HRESULT>(0x8200000F),
    // Monitors exist, but none has a mode of at least 640x480.
    D3DAPPERR_SCREENTOOSMALL = static_cast<HRESULT>(0x82000010),
    D3DAPPERR_NOMONITOR = static_cast<HRESULT>(0x82000011),
    // No window system to draw on (no X display).
    D3DAPPERR_NODISPLAY = static_cast<HRESULT>(0x82000012),
};

// The manager program's named events.
constexpr char kManagerStopTimerEvent[] = "Tarnwick saverdeck event stop timer";
constexpr char kManagerStartTimerEvent[] = "Tarnwick saverdeck event start timer";
constexpr char kManagerRestartTimerEvent[] = "Tarnwick saverdeck event restart timer";
constexpr char kManagerMonitorPowerOffEvent[] = "Tarnwick saverdeck event monitor power off";

struct D3DModeInfo {
    DWORD Width;
    DWORD Height;
    D3DFORMAT Format;
    DWORD dwBehavior; // hardware or software vertex processing
    D3DFORMAT DepthStencilFormat; // 0 when no depth buffer is wanted
};

struct D3DDeviceInfo {
    D3DDEVTYPE DeviceType;
    D3DCAPS9 d3dCaps;
    const char* strDesc;
    BOOL bCanDoWindowed;
    DWORD dwNumModes;
    D3DModeInfo modes[150];
    DWORD dwCurrentMode;
    BOOL bWindowed;
    DWORD dwReserved;
};

struct D3DAdapterInfo {
    D3DADAPTER_IDENTIFIER9 d3dAdapterIdentifier;
    D3DDISPLAYMODE d3ddmDesktop;
    DWORD dwNumDevices;
    D3DDeviceInfo devices[5];
    DWORD dwCurrentDevice;
};

struct D3DMonitorInfo {
    char strAdapter[128];
    char strMonitor[128];
    HMONITOR hMonitor;
    RECT rcScreen;
    int iAdapter; // -1 when no adapter record drives it
    HWND hWnd;
    DWORD dwRefreshRate;
};

class CD3DApplication {
public:
    static constexpr DWORD kMaxAdapters = 10;
    static constexpr DWORD kMaxMonitors = 9;
    static constexpr DWORD kMaxExtraSwapChains = 10;

    explicit CD3DApplication(const std::string& commandLine);
    virtual ~CD3DApplication();

    // Virtual operations, in the framework's order.
    virtual void PostRender() { }
    virtual HRESULT PreDeviceInit() { return S_OK; }
    virtual HRESULT CheckDevice(D3DCAPS9*, DWORD, D3DFORMAT) { return S_OK; }
    virtual HRESULT InitSettings() { return S_OK; }
    virtual HRESULT InitDeviceObjects() { return S_OK; }
    virtual HRESULT RestoreDeviceObjects() { return S_OK; }
    virtual HRESULT UpdateFrame() { return S_OK; }
    virtual HRESULT Render() { return S_OK; }
    virtual HRESULT ReleaseDeviceObjects() { return S_OK; }
    virtual HRESULT DestroyDeviceObjects() { return S_OK; }
    virtual HRESULT FinalCleanup() { return S_OK; }
    virtual bool IsFrameDue();
    virtual bool CanRender();
    virtual void CheckMonitorPower();
    virtual void OnIdle() { }
    virtual void SelectDisplayMode(DWORD) { }
    virtual HRESULT Create(HINSTANCE instance);
    virtual INT Run();
    virtual INT RunTestingMode();
    // Handles the waiting window messages; false once WM_QUIT came.
    bool PumpTestingModeMessages();
    virtual LRESULT HandleMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    virtual std::string GetLocalizedString(const std::string& text) { return text; }
    virtual void OnMonitorPowerChange(bool) { }
    virtual void OnResumeFromSuspend() { }
    virtual const char* GetProductName() { return "Undefined"; }
    virtual const char* GetShortName() { return "Undefined"; }
    virtual const char* GetVersion() { return "0.0.0"; }
    virtual const char* GetLanguage() { return "en"; }
    virtual const char* GetBuildHash() { return ""; }

    HRESULT EnumerateAdapters();
    bool FindDepthStencilFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT displayFormat,
                                D3DFORMAT* depthStencilFormat);
    DWORD FindDisplayModeIndex(DWORD adapter, DWORD width, DWORD height, DWORD refreshRate, D3DFORMAT format);
    void EnumerateMonitors();
    DWORD LogTextureFormats(DWORD usage, D3DFORMAT displayFormat);
    DWORD LogDepthFormats(D3DFORMAT displayFormat);
    void LogAdapterInfo(D3DADAPTER_IDENTIFIER9 identifier);
    DWORD GetTotalVideoMemory();
    HRESULT ShowErrorMessage(HRESULT code);
    HRESULT InitializeDevice();
    void CleanupDevice();
    HRESULT RenderFrame();
    HRESULT PresentFrame();
    HRESULT CopyToOtherHeads();
    void PreciseSleep(DWORD milliseconds);
    // Begins the usage-statistics session once the device exists: the start-up time
    // and the first page view (nothing when switched off or not configured).
    void StartAnalyticsSession();

    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    // The process's one application object (null outside its lifetime).
    static CD3DApplication* Instance();

    // Members the subclasses read or set.
    BYTE m_bWallpaperMode = 0;
    BYTE m_bRenderToTexture = 0;
    BYTE m_bDesktopComposition = 0;
    // The wallpaper shows on every monitor (the multi-monitor setting), not on the first alone.
    bool m_bWallpaperEveryMonitor = false;
    DWORD m_dwFrameCount = 0;
    float m_fRefreshRate = 30;
    float m_fMaxFrameRate = 100000;
    BYTE m_bVSync = 1;
    DWORD m_dwMinPixelShaderVersion = 0;
    DWORD m_dwMultiSampleMode = 0;
    DWORD m_dwMultiSampleLevel = 0;
    CTimer* m_pGlobalTimer = nullptr;
    CMultimediaTimer* m_pFrameTimer = nullptr;
    D3DAdapterInfo m_Adapters[kMaxAdapters] = {};
    DWORD m_dwNumAdapters = 0;
    BOOL m_bActive = 0;
    BOOL m_bReady = 0;
    BOOL m_bWindowed = 0;
    D3DMonitorInfo m_Monitors[kMaxMonitors] = {};
    DWORD m_dwNumMonitors = 0;
    DWORD m_dwCurrentMonitor = 0;
    BOOL m_bMultiMonitor = 1;
    BOOL m_bMultihead = 0;
    DWORD m_dwVideoMemory = static_cast<DWORD>(-1);
    DWORD m_dwMonitorOffTimeout = 0;
    float m_fMonitorOffCountdown = 0;
    BOOL m_bMonitorOff = 0;
    BYTE m_bMonitorOn = 1;
    DWORD m_dwSleepTimeout = 0;
    float m_fSleepCountdown = 0;
    // The manager program's events, opened at construction; null while it is not running.
    HANDLE m_hMonitorPowerTimerStopEvent = nullptr;
    HANDLE m_hMonitorPowerTimerStartEvent = nullptr;
    HANDLE m_hMonitorPowerTimerRestartEvent = nullptr;
    HANDLE m_hMonitorPowerOffEvent = nullptr;
    BYTE m_bResetDeviceOnCleanup = 0;
    RECT m_rcWindowCreated = {};
    DWORD m_dwTimerResolution = 0;
    BYTE m_bTestingMode = 0;
    // Drawing into a window a screensaver daemon handed over: the daemon ends the
    // run, blanks and powers the monitors and runs one such run per monitor, so
    // input, the power countdowns and the single-instance rule are not this run's.
    // Set by the entry before Create.
    BYTE m_bForeignWindow = 0;
    INT m_nTestShots = 0;
    INT m_nTestFirstDelay = 0;
    INT m_nTestInterval = 0;
    D3DPRESENT_PARAMETERS m_PresentParams = {};
    D3DPRESENT_PARAMETERS* m_pPresentParams = nullptr;
    HWND m_hWnd = nullptr;
    HWND m_hWndFocus = nullptr;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pd3dDevice = nullptr;
    D3DCAPS9 m_DeviceCaps = {};
    D3DSURFACE_DESC m_BackBufferDesc = {};
    DWORD m_dwBehaviorFlags = 0;
    DWORD m_dwWindowStyle = 0;
    RECT m_rcBounds = {};
    RECT m_rcClient = {};
    WORD m_wNumExtraSwapChains = 0;
    IDirect3DSwapChain9* m_pExtraSwapChains[kMaxExtraSwapChains] = {};
    float m_fFrameRate = 0;
    std::string m_szDeviceStats;
    float m_fScaleX = 0;
    float m_fScaleY = 0;
    DWORD m_dwWindowWidth = 400;
    DWORD m_dwWindowHeight = 300;
    const char* m_szWindowTitle = "D3D9 Application";
    BOOL m_bDepthBuffer = 1;
    DWORD m_dwDepthBits = 16;
    DWORD m_dwStencilBits = 0;
    BOOL m_bShowCursor = 0;
    BOOL m_bRequireVertexShaders = 1;
    BOOL m_bDisableMonitorSleep = 0;
    float m_FadeColor[4] = {};
    float m_fFade = 1.0f;
    // The last loading screen, faded out over the first frames; owned.
    CRenderToTexture* m_pSplash = nullptr;
    // Wallpaper frames without a desktop window: rendered into m_pWallpaperTarget,
    // read back through m_pWallpaperLockable and handed to the desktop output.
    RenderToDesktop* m_pRenderToDesktop = nullptr; // owned, as the two below
    CManagedTexture* m_pWallpaperTarget = nullptr;
    IDirect3DTexture9* m_pWallpaperLockable = nullptr;
    // The testing-mode switch was malformed or held a number beyond 32 bits:
    // Create refuses to start, saying why.
    bool m_bTestingModeInvalid = false;
    std::string m_strTestingModeError;
    // The usage-statistics session; releasing it sends the end hit.
    std::shared_ptr<CUsageStatistics> m_pAnalytics;
    // m_pFrameTimer's time of the last periodic hit.
    float m_fLastAnalyticsTime = 0;
    std::string m_strAnalyticsPage;
    // Where the hits go: the build's settings.
    UsageStatisticsConfig m_StatisticsConfig = UsageStatisticsConfig::FromBuild();

protected:
    // The output without a desktop window: the frame texture, its read-back copy
    // and the root background; sets m_bRenderToTexture.
    HRESULT InitWallpaperTarget();
    void ReleaseWallpaperTarget();
    // Makes the wallpaper texture the render target of the coming frame.
    void SetWallpaperTarget();
    // The finished frame to the desktop output.
    HRESULT PresentWallpaper();
    // Logs the first wallpaper error of the run only.
    void LogWallpaperError(const char* text);
    // One attempt of the device-creation chain; a test's factory replaces it.
    virtual HRESULT CreateDeviceAttempt(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags,
                                        D3DPRESENT_PARAMETERS* params);
    // The two countdowns from the idle time and the machine's power policy; none in
    // wallpaper mode or in a daemon's window.
    void SetUpPowerManagement(float idleSeconds);
    // Turns the monitor off: the step of the main loop when its countdown runs out.
    void PowerOffMonitor();
    // Restarts both countdowns and brings the monitor back after user input.
    void OnUserInput();
    // One step of the two countdowns of the main loop, given the seconds since the last.
    void StepMonitorCountdown(float seconds);
    bool StepSleepCountdown(float seconds);
    // The main loop's usage hit: a keep-alive every 300 s, a page view after 1800 s.
    void SendPeriodicAnalytics();
    HRESULT CreateSingleDevice(D3DPRESENT_PARAMETERS* params);
    // CreateDevice with the fall-backs for refused configurations.
    HRESULT CreateDeviceWithFallbacks();
    void LogDeviceCaps();

private:
    HRESULT CreateWindows();
    // Puts the hidden wallpaper window into the desktop layer behind every
    // other window and shows it; sets m_bDesktopComposition when that worked.
    // Where another program holds the desktop layer, the window stays hidden.
    void FindWallpaperParent();
    // The monitors were reported on or off: the animation pauses while they are
    // off, and on again goes back to running or stopped, as it was.
    void OnMonitorReportedPower(bool on, const char* logLine);
    void DescribeDevice();
    void ReleaseExtraSwapChains();

    bool m_bWallpaperErrorLogged = false;
    bool m_bWallpaperFramePresented = false;
    bool m_bDesktopKeyShown = false;
    bool m_bPresentedLastPass = true;
    bool m_bFirstFrame = true;
    CMultimediaTimer* m_pFrameRateTimer = nullptr;
    CMultimediaTimer* m_pFrameDueTimer = nullptr;
    DWORD m_dwFramesSinceMeasure = 0;
    double m_dLastMonitorCountdownTime = -1;
    DWORD m_dwLastSleepCountdownTick = 0;
    bool m_bSleepCountdownStarted = false;
    bool m_bMonitorPollStarted = false;
    DWORD m_dwLastMonitorPoll = 0;
    BOOL m_bActiveBeforeMonitorOff = 1;
    bool m_bHaveLastMousePosition = false;
    LPARAM m_LastMousePosition = 0;
    HWND m_hWndWithClass = nullptr;
    IDirect3DSurface9* m_pGroupDepthStencil = nullptr;
};

// Called by ReportInternalError and the unhandled-exception filter when set.
extern void (*FatalErrorHandler)();
// Logs where the framework met an error it cannot go on from, then calls FatalErrorHandler.
void ReportInternalError(const char* file, unsigned line);

// Width ascending, then height, then format code descending.
bool CompareDisplayModes(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b);
// The frame-rate cap for a monitor's refresh rate: 25 for multiples of 25, else 30.
float FrameRateCapForRefreshRate(DWORD refreshRate);
// The English text of a start-up error, before translation, and whether it is translated.
const char* GetStartupErrorText(HRESULT code, bool& translated);
// The English sentence that carries a start-up error's help address or support e-mail
// (to be followed by a blank and the address), and the address; null for an error
// without one, and when the build left the address empty.
const char* GetStartupErrorAddressSentence(HRESULT code, const char*& address);
// The machine's description at start-up.
void LogSystemInfo();
// Draws a quad of one colour over the given size, with blending.
void DrawFadeQuad(IDirect3DDevice9* device, const float color[4], DWORD width, DWORD height);
