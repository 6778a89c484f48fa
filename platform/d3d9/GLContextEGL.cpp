// Headless GL 3.3 core on EGL's surfaceless platform (llvmpipe without a GPU).
#include "GLContext.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace qmd3d9 {
namespace {

// The context this thread last made current through the layer; asking EGL
// on every draw costs more than the draw's own set-up.
thread_local EGLContext t_current = EGL_NO_CONTEXT;

class EGLContextImpl final : public GLContext {
public:
    EGLContextImpl(EGLDisplay display, EGLContext context)
        : m_display(display)
        , m_context(context)
    {
    }
    ~EGLContextImpl() override
    {
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        t_current = EGL_NO_CONTEXT;
        eglDestroyContext(m_display, m_context);
        // The display stays initialised: it is the process's one surfaceless
        // display, and the next device gets it again without reloading the driver.
    }
    bool MakeCurrent(SDL_Window*) override
    {
        if (t_current == m_context)
            return true;
        if (eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) != EGL_TRUE)
            return false;
        t_current = m_context;
        return true;
    }
    void Swap(SDL_Window*) override { glFlush(); }
    void SetSwapInterval(int) override { }
    void GetDrawableSize(SDL_Window*, int& width, int& height) override { width = height = 0; }
    bool IsHeadless() const override { return true; }

private:
    EGLDisplay m_display;
    EGLContext m_context;
};

} // namespace

std::unique_ptr<GLContext> CreateEGLContext(std::string& error)
{
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        error = "EGL has no surfaceless platform";
        return nullptr;
    }
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        error = "eglInitialize failed on the surfaceless platform";
        return nullptr;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(display);
        error = "EGL cannot bind OpenGL";
        return nullptr;
    }
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    eglChooseConfig(display, configAttribs, &config, 1, &configs);
    const EGLint contextAttribs[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, configs ? config : nullptr, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        eglTerminate(display);
        error = "eglCreateContext failed for OpenGL 3.3 core";
        return nullptr;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        eglTerminate(display);
        error = "eglMakeCurrent failed without a surface";
        return nullptr;
    }
    t_current = context;
    return std::make_unique<EGLContextImpl>(display, context);
}

} // namespace qmd3d9
