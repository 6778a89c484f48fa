// A texture scene in which every texture is already found, so material maps
// fill without a device and without loading anything. The texture is a dummy
// address that nothing dereferences.
#pragma once

#include "Graphics/TextureScene.h"

#include <string>

class FoundTextures : public ITextureScene {
public:
    IDirect3DDevice9* GetDevice() override { return nullptr; }
    IDirect3DBaseTexture9* FindTexture(const std::string&, int) override
    {
        static char texture;
        return reinterpret_cast<IDirect3DBaseTexture9*>(&texture);
    }
    void AddTexture(const std::string&, int, IDirect3DBaseTexture9*) override { }
};
