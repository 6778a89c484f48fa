// The screensaver application with an empty scene, its inner steps in reach of
// the tests, and a registry and runtime folder of the test's own.
#pragma once

#include "ScreensaverAppInclude.h"

#include <cstdlib>
#include <string>

namespace screensavertest {

class TestScreensaver : public CScreensaverApp {
public:
    explicit TestScreensaver(const std::string& commandLine = "")
        : CScreensaverApp(commandLine)
    {
        m_strProductName = "Quellmoor";
        m_strAppName = "Quellmoor 3D Screensaver";
        m_strShortName = "quellmoor";
    }
    HRESULT UpdateFrame() override { return S_OK; }
    void LoadScene() override { }
    void ReleaseScene() override { }
    void RenderScene() override { }

    using CScreensaverApp::CheckWallpaperPause;
    using CScreensaverApp::LineSpacing;
    using CScreensaverApp::LogFilePath;
    using CScreensaverApp::m_bCloseWhileLoading;
    using CScreensaverApp::m_bPauseCheckStarted;
    using CScreensaverApp::m_dwLastPauseCheck;
    using CScreensaverApp::m_LoadingScreen;
    using CScreensaverApp::m_strCommandLine;
};

// A headless run on llvmpipe whose registry, runtime, state and system folders are the test's own.
inline void StartHeadlessIn(const std::string& folder)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    for (const char* variable : {"QUELLMOOR_REGISTRY_DIR", "XDG_RUNTIME_DIR", "XDG_STATE_HOME", "QUELLMOOR_SYSTEM_DIR"})
        setenv(variable, folder.c_str(), 1);
    QmInitWindowSystem();
}

// The product's settings key and the maker's key.
inline const char* ProductKey() { return "Software\\Tarnwick\\Quellmoor 3D Screensaver"; }
inline const char* MakerKey() { return "Software\\Tarnwick"; }

} // namespace screensavertest
