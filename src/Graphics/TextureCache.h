// The textures loaded for a scene's materials, keyed by texture name and map
// kind, on the render-device state's device. It owns one reference to each
// texture and releases them when it is cleared or destroyed.
#pragma once

#include "Graphics/TextureScene.h"

#include <map>
#include <string>
#include <utility>

class CTextureCache : public ITextureScene {
public:
    CTextureCache() = default;
    ~CTextureCache();
    CTextureCache(const CTextureCache&) = delete;
    CTextureCache& operator=(const CTextureCache&) = delete;

    IDirect3DDevice9* GetDevice() override;
    IDirect3DBaseTexture9* FindTexture(const std::string& name, int typeId) override;
    void AddTexture(const std::string& name, int typeId, IDirect3DBaseTexture9* texture) override;
    void Clear();
    size_t GetCount() const { return m_Textures.size(); }

private:
    std::map<std::pair<std::string, int>, IDirect3DBaseTexture9*> m_Textures;
};

// Makes the scene loader build its materials with this graphics layer, their
// textures kept in the scene's cache.
void InstallSceneMaterials();
