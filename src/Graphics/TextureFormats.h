// Texture formats for loaded maps: channel masks of the uncompressed formats,
// the format each kind of map asks for on the current adapter, and alpha
// channels made from the colour of images that have none.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <vector>

struct FormatChannelMasks {
    UINT bitsPerPixel = 0;
    DWORD alphaMask = 0, alphaShift = 0;
    DWORD redMask = 0, redShift = 0;
    DWORD greenMask = 0, greenShift = 0;
    DWORD blueMask = 0, blueShift = 0;
};

FormatChannelMasks GetFormatChannelMasks(D3DFORMAT format);

// The first format of each kind's list that the adapter supports as a
// texture in its display mode, else D3DFMT_UNKNOWN (the file decides).
D3DFORMAT ChooseAlphaFormat(IDirect3DDevice9* device);
D3DFORMAT ChooseDiffuseAlphaFormat(IDirect3DDevice9* device);
D3DFORMAT ChooseOpaqueFormat(IDirect3DDevice9* device);
D3DFORMAT ChooseLightMapFormat(IDirect3DDevice9* device);

// Every level's alpha becomes the average of red, green and blue; two-level
// alpha makes averages below 5 transparent and all others opaque.
void MakeAlphaFromColour(IDirect3DTexture9* texture, bool twoLevel);

// A DXT-compressed DDS file without its top count levels (header adjusted);
// false, with replacement left empty, when the data is to be used as it is.
bool SkipDdsMipLevels(const BYTE* data, UINT length, int count, std::vector<BYTE>* replacement);
