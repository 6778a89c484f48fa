// Builds DDS files in memory for the tests: header fields as given, pixels
// appended as they are.
#pragma once

#include <windows.h>

#include <vector>

struct DdsFixture {
    UINT width = 4;
    UINT height = 4;
    UINT mipCount = 0;
    DWORD pixelFlags = 0x4; // FourCC
    DWORD fourCC = 0;
    DWORD bits = 0;
    DWORD masks[4] = {0, 0, 0, 0}; // r, g, b, a
    DWORD caps2 = 0;
    std::vector<BYTE> pixels;

    std::vector<BYTE> Build() const;
};

constexpr DWORD kDdsCubeAllFaces = 0x200 | 0xFC00;
