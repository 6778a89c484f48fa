#include "DxDiagVideoMemory.h"

#include "sysinfo.h"

#include <algorithm>

HRESULT GetVideoMemoryViaDxDiag(HMONITOR, DWORD* bytes)
{
    *bytes = VideoMemoryToDword(QmGetVideoMemoryBytes(false));
    return *bytes ? S_OK : E_FAIL;
}

DWORD VideoMemoryToDword(std::uint64_t bytes) { return DWORD(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu)); }
