// What texture loading needs of a scene: its device and its texture cache,
// keyed by texture name and map kind. The cache owns the textures in it.
#pragma once

#include <d3d9.h>

#include <string>

class ITextureScene {
public:
    virtual IDirect3DDevice9* GetDevice() = 0;
    virtual IDirect3DBaseTexture9* FindTexture(const std::string& name, int typeId) = 0;
    // Takes over the caller's reference.
    virtual void AddTexture(const std::string& name, int typeId, IDirect3DBaseTexture9* texture) = 0;

protected:
    ~ITextureScene() = default;
};
