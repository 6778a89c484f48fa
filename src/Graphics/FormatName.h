// Texture-format names for log messages and the power-of-two test the render
// targets use.
#pragma once

#include <d3d9.h>

#include <cstdint>

// "D3DFMT_X8R8G8B8", "D3DFMT_DXT5", ...; "UNKNOWN FORMAT" for other values.
const char* GetD3DFormatName(D3DFORMAT format);
// Exact: 0 is not a power of two, 1 is.
bool IsPowerOfTwo(uint32_t value);
