// The renderer's application until the world scene exists: the screensaver
// application with a stand-in scene from the generated pack "FrameScene.SSS",
// seven standing stones under a night sky that the camera circles.
#pragma once

#include "ScreensaverAppInclude.h"

class CFrameSceneApp : public CScreensaverApp {
public:
    static constexpr char kPackName[] = "FrameScene.SSS";

    // foreignWindow: drawing into a window a screensaver daemon handed over.
    CFrameSceneApp(const std::string& commandLine, bool foreignWindow);

    HRESULT Create(HINSTANCE instance) override;
    HRESULT UpdateFrame() override;
    void OnLoadingProgress(int index, int total) override;
    void LoadScene() override;
    void ReleaseScene() override { }
    void RenderScene() override;
};
