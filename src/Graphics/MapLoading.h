// Texture creation shared by the map kinds: file data to a managed texture,
// with dropped DDS levels, a half-size retry for very large textures and
// memory counting; and the process-wide cache of environment cubes.
#pragma once

#include "Graphics/TexMap.h"

#include <string>

IDirect3DTexture9* CreateTextureFromFileData(IDirect3DDevice9* device, const TextureData& data,
                                             const TextureRequest& request, UINT mipLevels, D3DFORMAT format);

// Top levels to drop when the entry's width was shrunk to the requested one.
int MipLevelsToSkip(UINT entryWidth, UINT requestedWidth);

// The cache holds a reference of its own to every cube; null when absent.
IDirect3DCubeTexture9* FindEnvironmentCube(const std::string& name);
void StoreEnvironmentCube(const std::string& name, IDirect3DCubeTexture9* cube);
