#include "d3d9.h"

namespace {
thread_local int EventDepth = 0;
}

int D3DPERF_BeginEvent(D3DCOLOR, LPCWSTR) { return EventDepth++; }

int D3DPERF_EndEvent() { return EventDepth > 0 ? --EventDepth : -1; }
