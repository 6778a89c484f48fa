#include "sysinfo.h"

#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include <dirent.h>

#include <cstdlib>

#include <fstream>

namespace {

// The extensions' enumerants, in kilobytes.
constexpr GLenum kGpuMemoryTotalNvx = 0x9048;
constexpr GLenum kTextureFreeMemoryAti = 0x87FC;

std::uint64_t FromGL()
{
    GLint kilobytes[4] = {};
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
        glGetIntegerv(kGpuMemoryTotalNvx, kilobytes);
        return static_cast<std::uint64_t>(kilobytes[0]) * 1024;
    }
    if (epoxy_has_gl_extension("GL_ATI_meminfo")) {
        glGetIntegerv(kTextureFreeMemoryAti, kilobytes);
        return static_cast<std::uint64_t>(kilobytes[0]) * 1024;
    }
    return 0;
}

// Mesa's renderer query of the X display's screen: needs no context, and
// answers for every Mesa driver (a software one reports the machine's memory).
std::uint64_t FromMesaRenderer()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return 0;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    int errorBase = 0, eventBase = 0;
    unsigned int megabytes = 0;
    const int screen = DefaultScreen(display);
    if (glXQueryExtension(display, &errorBase, &eventBase) &&
        epoxy_has_glx_extension(display, screen, "GLX_MESA_query_renderer") &&
        !glXQueryRendererIntegerMESA(display, screen, 0, GLX_RENDERER_VIDEO_MEMORY_MESA, &megabytes))
        megabytes = 0;
    XCloseDisplay(display);
    return static_cast<std::uint64_t>(megabytes) << 20;
}

} // namespace

std::uint64_t QmGetDrmVideoMemoryBytes(const std::string& sysfsDrmFolder)
{
    DIR* folder = opendir(sysfsDrmFolder.c_str());
    if (!folder)
        return 0;
    std::uint64_t best = 0;
    while (dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        // card0, card1...: the cards themselves, not their connectors (card0-HDMI-A-1).
        if (name.rfind("card", 0) != 0 || name.find('-') != std::string::npos)
            continue;
        std::ifstream file(sysfsDrmFolder + "/" + name + "/device/mem_info_vram_total");
        std::uint64_t bytes = 0;
        if (file >> bytes && bytes > best)
            best = bytes;
    }
    closedir(folder);
    return best;
}

std::uint64_t QmGetVideoMemoryBytes(bool glContextCurrent)
{
    if (glContextCurrent)
        if (const std::uint64_t bytes = FromGL())
            return bytes;
    if (const std::uint64_t bytes = QmGetDrmVideoMemoryBytes("/sys/class/drm"))
        return bytes;
    return FromMesaRenderer();
}
