// Small screen-space and texture helpers: a texture drawn over a screen
// rectangle (with the device state saved and restored, or left set), the
// display gamma ramp computed from the desktop's saved ramp, a texture loaded
// from any file of the main storage, and a world point projected to pixels.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>

#include <string>

class CDeviceStateManager;

namespace DXUtil {

// alpha 0-255; the blends are D3DBLEND values. Leaves its texture, FVF and null shaders bound.
void DrawTexturedRect(IDirect3DDevice9* device, const RECT& rect, IDirect3DBaseTexture9* texture, DWORD alpha,
                      DWORD sourceBlend, DWORD destinationBlend, bool alphaBlend, D3DCOLOR color);
void DrawTexturedRectAlpha(IDirect3DDevice9* device, const RECT& rect, IDirect3DBaseTexture9* texture, DWORD alpha,
                           bool alphaBlend);
// The states of a screen-space quad blended over the picture by its alpha: stage 0
// passes colour and alpha from the argument (D3DTA_TEXTURE or D3DTA_DIFFUSE), stages
// 1 and 2 are off, and no depth, culling, alpha test or fog applies.
void SetBlendedQuadStates(CDeviceStateManager* states, DWORD argument);
// The texture stretched over (0, 0)-(width, height), blended; its states stay set.
void DrwaRect(IDirect3DDevice9* device, UINT width, UINT height, IDirect3DBaseTexture9* texture);

typedef WORD (*GammaEntryFunction)(WORD entry, float parameter);
WORD GammaScale(WORD entry, float parameter);
WORD GammaPower(WORD entry, float parameter);
// Sets the ramp computed from the desktop's ramp, which the first call saves.
void SetGammaRamp(IDirect3DDevice9* device, GammaEntryFunction function, float parameter);
// The desktop's ramp as the first SetGammaRamp saved it (identity before).
const D3DGAMMARAMP& GetSavedGammaRamp();

// Null, without a message, when the file is missing or no image.
IDirect3DTexture9* LoadTextureFromStorage(const std::string& fileName);
// Viewport pixels; z is not divided by w.
D3DXVECTOR3 ProjectToScreen(const D3DXVECTOR3& point);

} // namespace DXUtil
