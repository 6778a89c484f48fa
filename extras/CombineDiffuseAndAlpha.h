// Merges a diffuse texture into an alpha texture of the same size: the alpha
// texture keeps its alpha and takes the diffuse colour, converted to its own
// format, level by level. The names only label the log messages.
#pragma once

#include <d3d9.h>

#include <string>

void CombineDiffuseAndAlpha(const std::string& diffuseName, const std::string& alphaName,
                            IDirect3DTexture9* alphaTexture, IDirect3DTexture9* diffuseTexture);
