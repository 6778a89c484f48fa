// What DirectDraw, WMI and the version functions told about the machine,
// on Linux. How to use it: call any function at any time; what cannot be
// known gives 0 or an empty text.
//   QmGetVideoMemoryBytes  the GL driver's memory-info extensions
//                          (GL_NVX_gpu_memory_info, GL_ATI_meminfo) while a GL
//                          context is current, else the DRM device's VRAM in sysfs,
//                          else Mesa's renderer query on the X display
//   QmGetSystemVersionText /etc/os-release and uname
// Left out: per-monitor adapter matching, free (as against total) memory.
#pragma once

#include <cstdint>
#include <string>

// Total video memory in bytes, 0 when unknown. The GL driver is asked only
// when the caller has a GL context current on this thread; the renderer query
// needs only a reachable X display, so the renderer and the settings program
// (which has no context) find the same figure.
std::uint64_t QmGetVideoMemoryBytes(bool glContextCurrent);
// The video memory a DRM card's sysfs folder reports ("mem_info_vram_total"), 0 when none.
std::uint64_t QmGetDrmVideoMemoryBytes(const std::string& sysfsDrmFolder);
// "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0, x86_64)", or "Unknown system".
std::string QmGetSystemVersionText();
