// The cube map that turns a direction into its normalised vector packed as a
// colour, for per-pixel lighting on devices without a normalise instruction.
#pragma once

#include <d3d9.h>

constexpr UINT kNormalizationCubeEdge = 256;

// Fills one X8R8G8B8 face (0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z).
void FillNormalizationCubeFace(int face, BYTE* bits, int pitch);

// Made on first use; null from then on when its creation failed.
IDirect3DCubeTexture9* GetNormalizationCubeMap(IDirect3DDevice9* device);
