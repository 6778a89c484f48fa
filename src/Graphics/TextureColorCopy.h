// Copies the colour channels of one texture into another whose alpha stays,
// converting between the uncompressed formats through a four-float colour.
#pragma once

#include <d3d9.h>

struct PixelColor {
    float r = 0, g = 0, b = 0, a = 0;
};

// The colour and alpha fields of one uncompressed format's little-endian
// pixel word; a field of 0 bits is a channel the format lacks.
struct PixelField {
    int shift;
    int bits;
};
struct PixelLayout {
    D3DFORMAT format;
    UINT bytes;
    PixelField red, green, blue, alpha;
};
// Null for a format outside the supported list.
const PixelLayout* FindPixelLayout(D3DFORMAT format);
// A field as 0 to 1, and a value written into a field (clamped to 0 to 1,
// truncated to the field's steps; the other bits stay).
float ReadPixelField(DWORD pixel, PixelField field);
DWORD WritePixelField(DWORD pixel, PixelField field, float value);
DWORD LoadPixel(const BYTE* p, UINT bytes);
void StorePixel(BYTE* p, UINT bytes, DWORD pixel);

// Pixel j of a locked row. A format outside the supported list reads nothing
// and writes nothing.
void ReadPixelColor(const BYTE* row, D3DFORMAT format, UINT j, PixelColor& color);
void WritePixelColor(BYTE* row, D3DFORMAT format, UINT j, const PixelColor& color);

// True when both have the same levels and sizes and every lock worked; what
// overlaps is copied in any case. Block-compressed sources are refused.
bool CopyTextureColors(IDirect3DTexture9* destination, IDirect3DTexture9* source);
