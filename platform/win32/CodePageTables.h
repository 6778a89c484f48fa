// The upper halves (0x80-0xFF) of the Windows code pages this layer knows; the
// lower halves are ASCII. Bytes a code page leaves undefined map to the C1
// control character of the same value, as Windows converts them.
#pragma once

#include <cstdint>

namespace win32 {

extern const std::uint16_t kCodePage1251[128];
extern const std::uint16_t kCodePage1252[128];

} // namespace win32
