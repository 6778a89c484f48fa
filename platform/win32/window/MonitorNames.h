// Readable monitor names from the monitors' EDID, through the X server's RandR
// outputs (in place of WMI's monitor records). How to use it: ask for the monitor
// that covers a desktop rectangle; an empty text means no name is known.
#pragma once

#include <windef.h>

#include <cstddef>
#include <string>

// The name of the active RandR output whose CRTC has exactly that rectangle.
std::string QmFindMonitorName(const RECT& rect);
// The monitor name descriptor (tag 0xFC) of a base EDID block, blanks and line
// feed cut; empty when the block has none or is not an EDID.
std::string QmEdidMonitorName(const unsigned char* edid, size_t size);
