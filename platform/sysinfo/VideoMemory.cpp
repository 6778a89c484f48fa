#include "sysinfo.h"

#include <epoxy/gl.h>

#include <dirent.h>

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
    return QmGetDrmVideoMemoryBytes("/sys/class/drm");
}
