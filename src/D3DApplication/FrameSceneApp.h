// The renderer's application until the world scene exists: the framework
// with a stand-in scene from the generated pack "FrameScene.SSS", ending on
// a key or a mouse button as a screensaver does.
#pragma once

#include "ScreensaverAppInclude.h"

#include "Scene/Scene.h"

#include <memory>

class CFrameSceneApp : public CScreensaverApp {
public:
    static constexpr char kPackName[] = "FrameScene.SSS";

    // foreignWindow: drawing into a window a screensaver daemon handed over.
    CFrameSceneApp(const std::string& commandLine, bool foreignWindow);
    ~CFrameSceneApp() override;

    HRESULT Create(HINSTANCE instance) override;
    HRESULT InitSettings() override;
    HRESULT InitDeviceObjects() override;
    HRESULT RestoreDeviceObjects() override;
    HRESULT UpdateFrame() override;
    HRESULT Render() override;
    HRESULT DestroyDeviceObjects() override;
    LRESULT HandleMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    const char* GetProductName() override { return "Quellmoor"; }
    const char* GetShortName() override { return "Quellmoor"; }
    const char* GetVersion() override { return "1.0"; }

    void LoadScene() override { }
    void ReleaseScene() override { }
    void RenderScene() override { }

private:
    std::unique_ptr<Scene> m_pScene;
    bool m_bForeignWindow;
};
