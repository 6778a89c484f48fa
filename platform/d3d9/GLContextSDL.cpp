// GL 3.3 core on an SDL2 window; extra windows share the same context.
#include "GLContext.h"

#include <SDL.h>
#include <epoxy/gl.h>

namespace qmd3d9 {
namespace {

class SDLContextImpl final : public GLContext {
public:
    SDLContextImpl(SDL_Window* window, SDL_GLContext context)
        : m_window(window)
        , m_context(context)
    {
    }
    ~SDLContextImpl() override { SDL_GL_DeleteContext(m_context); }
    bool MakeCurrent(SDL_Window* window) override
    {
        SDL_Window* target = window ? window : m_window;
        if (SDL_GL_GetCurrentWindow() == target && SDL_GL_GetCurrentContext() == m_context)
            return true;
        return SDL_GL_MakeCurrent(target, m_context) == 0;
    }
    void Swap(SDL_Window* window) override { SDL_GL_SwapWindow(window ? window : m_window); }
    void SetSwapInterval(int interval) override
    {
        // Adaptive sync is not everywhere; fall back to plain vertical sync.
        if (SDL_GL_SetSwapInterval(interval) != 0 && interval < 0)
            SDL_GL_SetSwapInterval(1);
    }
    void GetDrawableSize(SDL_Window* window, int& width, int& height) override
    {
        SDL_GL_GetDrawableSize(window ? window : m_window, &width, &height);
    }
    bool IsHeadless() const override { return false; }

private:
    SDL_Window* m_window;
    SDL_GLContext m_context;
};

} // namespace

std::unique_ptr<GLContext> CreateSDLContext(SDL_Window* window, std::string& error)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        error = std::string("SDL_GL_CreateContext failed: ") + SDL_GetError();
        return nullptr;
    }
    return std::make_unique<SDLContextImpl>(window, context);
}

} // namespace qmd3d9
