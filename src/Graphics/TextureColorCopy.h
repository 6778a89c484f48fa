// Copies the colour channels of one texture into another whose alpha stays,
// converting between the uncompressed formats through a four-float colour.
#pragma once

#include <d3d9.h>

struct PixelColor {
    float r = 0, g = 0, b = 0, a = 0;
};

// Pixel j of a locked row. A format outside the supported list reads nothing
// and writes nothing.
void ReadPixelColor(const BYTE* row, D3DFORMAT format, UINT j, PixelColor& color);
void WritePixelColor(BYTE* row, D3DFORMAT format, UINT j, const PixelColor& color);

// True when both have the same levels and sizes and every lock worked; what
// overlaps is copied in any case. Block-compressed sources are refused.
bool CopyTextureColors(IDirect3DTexture9* destination, IDirect3DTexture9* source);
