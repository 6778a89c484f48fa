#include "Graphics/TextureCache.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/Material.h"
#include "Scene/Scene.h"

CTextureCache::~CTextureCache() { Clear(); }

IDirect3DDevice9* CTextureCache::GetDevice() { return CDeviceStateManager::Instance()->m_pDevice; }

IDirect3DBaseTexture9* CTextureCache::FindTexture(const std::string& name, int typeId)
{
    const auto found = m_Textures.find({name, typeId});
    return found == m_Textures.end() ? nullptr : found->second;
}

void CTextureCache::AddTexture(const std::string& name, int typeId, IDirect3DBaseTexture9* texture)
{
    IDirect3DBaseTexture9*& entry = m_Textures[{name, typeId}];
    if (entry && entry != texture)
        entry->Release();
    entry = texture;
}

void CTextureCache::Clear()
{
    for (auto& entry : m_Textures)
        entry.second->Release();
    m_Textures.clear();
}

void InstallSceneMaterials()
{
    Scene::Materials.create = [](const ScenePack::Material& pack, const Scene::ImageMap& images, Scene& scene) {
        return std::make_shared<Material>(pack, images, scene.m_Textures);
    };
}
