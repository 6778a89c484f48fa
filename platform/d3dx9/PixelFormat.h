// Texel layouts of the Direct3D formats the loaders and savers handle, and
// conversion of whole surfaces to and from 8-bit BGRA (A8R8G8B8's bytes),
// including DXT1-5 blocks and 16/32-bit float formats.
#pragma once

#include <d3d9.h>

#include <cstddef>

namespace QmDx {

bool IsBlockCompressed(D3DFORMAT format);

// Bits per texel, 0 for a format these conversions do not know.
UINT FormatBits(D3DFORMAT format);

// Bytes of one row of texels (of 4x4 blocks for DXT) and the number of rows.
size_t RowBytes(D3DFORMAT format, UINT width);
UINT RowCount(D3DFORMAT format, UINT height);
size_t SurfaceBytes(D3DFORMAT format, UINT width, UINT height);

// bgra holds width * height * 4 bytes. False for an unknown format.
bool DecodeToBgra(D3DFORMAT format, const BYTE* source, size_t pitch, UINT width, UINT height, BYTE* bgra);
bool EncodeFromBgra(D3DFORMAT format, const BYTE* bgra, UINT width, UINT height, BYTE* dest, size_t pitch);

} // namespace QmDx
