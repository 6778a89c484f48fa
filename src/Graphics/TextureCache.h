// The textures loaded for scene materials, keyed by texture name and map
// kind, on the render-device state's device. It owns one reference to each
// texture; Clear releases them when the scene goes.
#pragma once

#include "Graphics/TextureScene.h"

#include <map>
#include <string>
#include <utility>

class CTextureCache : public ITextureScene {
public:
    static CTextureCache* Instance();
    ~CTextureCache();

    IDirect3DDevice9* GetDevice() override;
    IDirect3DBaseTexture9* FindTexture(const std::string& name, int typeId) override;
    void AddTexture(const std::string& name, int typeId, IDirect3DBaseTexture9* texture) override;
    void Clear();
    size_t GetCount() const { return m_Textures.size(); }

private:
    std::map<std::pair<std::string, int>, IDirect3DBaseTexture9*> m_Textures;
};

// Makes the scene loader build its materials with this graphics layer.
void InstallSceneMaterials();
