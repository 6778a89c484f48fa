// An OpenGL 3.3 core context the device draws with: a headless one on EGL's
// surfaceless platform, or one on an SDL2 window. Windows other than the
// context's own (extra swap chains) are drawn by making the context current
// on them.
#pragma once

#include <memory>
#include <string>

struct SDL_Window;

namespace qmd3d9 {

class GLContext {
public:
    virtual ~GLContext() = default;
    // Makes the context current on a window (null: its own surface).
    virtual bool MakeCurrent(SDL_Window* window) = 0;
    virtual void Swap(SDL_Window* window) = 0;
    virtual void SetSwapInterval(int interval) = 0;
    // Size of a window's drawable in pixels (0, 0 headless).
    virtual void GetDrawableSize(SDL_Window* window, int& width, int& height) = 0;
    virtual bool IsHeadless() const = 0;
};

// Each returns null and logs the reason when no context can be made.
std::unique_ptr<GLContext> CreateEGLContext(std::string& error);
std::unique_ptr<GLContext> CreateSDLContext(SDL_Window* window, std::string& error);

} // namespace qmd3d9
