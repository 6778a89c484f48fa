// The video memory of the card behind a monitor, as the diagnostic query of
// the old platform gave it, over this platform's video-memory query. The
// platform does not tell the cards of several monitors apart: every monitor
// gets the machine's card.
#pragma once

#include <windows.h>

#include <cstdint>

// Sets bytes to the card's memory: S_OK when the platform knows it, E_FAIL
// and 0 when not.
HRESULT GetVideoMemoryViaDxDiag(HMONITOR monitor, DWORD* bytes);
// A byte count in 32 bits: a card of 4 GiB or more gives the largest count
// rather than what would be left after the carry.
DWORD VideoMemoryToDword(std::uint64_t bytes);
