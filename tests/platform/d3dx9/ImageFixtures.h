// Image files made in memory for the device tests.
#pragma once

#include <windows.h>

#include <vector>

// A PNG of one colour (RGBA bytes).
std::vector<BYTE> SolidPng(UINT width, UINT height, BYTE r, BYTE g, BYTE b, BYTE a);

// A DXT1 DDS of one 565 colour with every mip level down to 1x1.
std::vector<BYTE> SolidDxt1Dds(UINT size, WORD color565, bool cube = false);

// A DXT5 DDS whose level n is coloured kLevelColours[n], alpha 255.
std::vector<BYTE> LevelColouredDxt5Dds(UINT size);
extern const WORD kLevelColours[8];
