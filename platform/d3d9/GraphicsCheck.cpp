#include "GraphicsCheck.h"

#include "GLContext.h"

#include "PlatformLog.h"

#include <SDL.h>

QmGraphics QmCheckGraphics()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return QmGraphics::NoDisplay;
    if (SDL_GetNumVideoDisplays() <= 0)
        return QmGraphics::NoMonitor;
    // A window that can take OpenGL needs GLX or EGL from the display.
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        QmPlatformLog("No OpenGL window on this display: %s\n", SDL_GetError());
        return QmGraphics::NoOpenGL;
    }
    std::string error;
    const bool context = qmd3d9::CreateSDLContext(window, error) != nullptr;
    SDL_DestroyWindow(window);
    if (!context) {
        QmPlatformLog("No OpenGL context of the version needed: %s\n", error.c_str());
        return QmGraphics::OpenGLTooOld;
    }
    return QmGraphics::Ready;
}
