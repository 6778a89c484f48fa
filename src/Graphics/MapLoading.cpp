#include "Graphics/MapLoading.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/ResourceManager.h"
#include "Graphics/TextureColorCopy.h"
#include "Graphics/TextureFormats.h"
#include "Graphics/TextureScene.h"
#include "Scene/Scene.pb.h"
#include "Utils/Log.h"
#include "Utils/MainStorage.h"

#include <d3dx9tex.h>
#include <dxerr.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>

namespace {

// The environment cubes by map name, one reference each, kept for the rest
// of the process so that a cube outlives the maps that loaded it; the
// references go when the process ends.
struct EnvironmentCubeCache {
    ~EnvironmentCubeCache()
    {
        for (auto& entry : cubes)
            entry.second->Release();
    }
    std::unordered_map<std::string, IDirect3DCubeTexture9*> cubes;
};

std::unordered_map<std::string, IDirect3DCubeTexture9*>& CubeCache()
{
    static EnvironmentCubeCache cache;
    return cache.cubes;
}

void CountLoadedTexture(IDirect3DTexture9* texture, const std::string& name)
{
    CDeviceStateManager* state = CDeviceStateManager::Instance();
    const UINT size = GetTextureMemorySize(texture);
    state->m_uTotalMemory += size;
    state->m_uLoadedTextureMemory += size;
    CResourceManager::Instance()->AddTexture(texture, name.c_str());
}

void CountCube(IDirect3DCubeTexture9* cube, const std::string& name, bool loaded)
{
    CDeviceStateManager* state = CDeviceStateManager::Instance();
    const UINT size = GetCubeTextureMemorySize(cube);
    state->m_uTotalMemory += size;
    (loaded ? state->m_uLoadedTextureMemory : state->m_uCreatedTextureMemory) += size;
    CResourceManager::Instance()->AddTexture(cube, name.c_str());
}

// From the last '.', the dot included; empty without one.
std::string Extension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool EndsWithDdsIgnoringCase(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".dds";
}

bool HasOwnAlpha(const std::string& extension)
{
    return extension == ".png" || extension == ".tga" || extension == ".dds";
}

HRESULT CreateFromMemory(IDirect3DDevice9* device, const BYTE* bytes, UINT length, UINT width, UINT height,
                         UINT mipLevels, D3DFORMAT format, IDirect3DTexture9** texture)
{
    return D3DXCreateTextureFromFileInMemoryEx(device, bytes, length, width, height, mipLevels, 0, format,
                                               D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE, D3DX_DEFAULT, 0, nullptr, nullptr,
                                               texture);
}

// The bytes of a texture: an image embedded in the pack first, else a file of
// the main storage, which is closed again when this goes.
class TextureBytes {
public:
    TextureBytes(const std::string& name, const TextureImages& images)
    {
        const auto image = images.find(name);
        if (image != images.end()) {
            m_Data.bytes = reinterpret_cast<const BYTE*>(image->second->data().data());
            m_Data.length = static_cast<UINT>(image->second->data().size());
            m_bFound = true;
            return;
        }
        m_pStorage = Storage::CMainStorage::GetInstance();
        m_pFile = m_pStorage->Open(name);
        if (!m_pFile)
            return;
        m_Data.length = m_pFile->GetSize();
        m_Data.bytes = static_cast<const BYTE*>(m_pFile->GetData(m_Data.length));
        m_bFound = m_Data.bytes != nullptr || m_Data.length == 0;
    }
    ~TextureBytes()
    {
        if (!m_pFile)
            return;
        m_pFile->ReleaseData();
        m_pStorage->Close(m_pFile);
    }
    TextureBytes(const TextureBytes&) = delete;
    TextureBytes& operator=(const TextureBytes&) = delete;

    bool m_bFound = false;
    TextureData m_Data;

private:
    Storage::IStorage* m_pStorage = nullptr;
    Storage::IStorageFile* m_pFile = nullptr;
};

} // namespace

int MipLevelsToSkip(UINT entryWidth, UINT requestedWidth)
{
    if (requestedWidth == 0)
        return 0;
    const UINT ratio = entryWidth / requestedWidth;
    if (ratio <= 1)
        return 0;
    return static_cast<int>(std::log10(static_cast<float>(ratio)) * 3.321928f);
}

IDirect3DCubeTexture9* FindEnvironmentCube(const std::string& name)
{
    const auto found = CubeCache().find(name);
    return found == CubeCache().end() ? nullptr : found->second;
}

void StoreEnvironmentCube(const std::string& name, IDirect3DCubeTexture9* cube)
{
    IDirect3DCubeTexture9*& entry = CubeCache()[name];
    if (entry == cube)
        return;
    cube->AddRef();
    if (entry)
        entry->Release();
    entry = cube;
}

IDirect3DTexture9* CreateTextureFromFileData(IDirect3DDevice9* device, const TextureData& data,
                                             const TextureRequest& request, UINT mipLevels, D3DFORMAT format)
{
    std::vector<BYTE> replacement;
    const BYTE* bytes = data.bytes;
    UINT length = data.length;
    if (request.mipLevelsToSkip > 0 && SkipDdsMipLevels(bytes, length, request.mipLevelsToSkip, &replacement)) {
        bytes = replacement.data();
        length = static_cast<UINT>(replacement.size());
    }
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = CreateFromMemory(device, bytes, length, request.width, request.height, mipLevels, format, &texture);
    if (SUCCEEDED(hr)) {
        CountLoadedTexture(texture, request.name);
        return texture;
    }
    LogPrintf(&MainLog, "Error loading texture %s: %s\n", request.name.c_str(), DXGetErrorString(hr));
    if (request.width < 2048 && request.height < 2048)
        return nullptr;
    hr = CreateFromMemory(device, bytes, length, request.width >> 1, request.height >> 1, mipLevels, format, &texture);
    LogPrintf(&MainLog, "Trying to load half sized texture: %s\n", SUCCEEDED(hr) ? "SUCCEEDED" : "FAILED");
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "Error: %s\n", DXGetErrorString(hr));
        return nullptr;
    }
    CountLoadedTexture(texture, request.name);
    return texture;
}

void Map::LoadFromPack(const ScenePack::TextureMap& textureMap, const TextureImages& textureImages,
                       ITextureScene& scene, const std::string& prefix)
{
    m_bDirty = true;
    m_Name = textureMap.texture_size() > 0 ? prefix + textureMap.texture(0) : "Unloaded";
    const int typeId = GetTypeId();
    SetAddressModes(static_cast<WORD>(textureMap.addressmodes()));
    m_uTexCoordChannel = static_cast<WORD>(textureMap.texcoordchannel());
    const UINT entryWidth = static_cast<UINT>(std::max(0, textureMap.width()));
    const UINT entryHeight = static_cast<UINT>(std::max(0, textureMap.height()));
    for (int i = 0; i < textureMap.texture_size(); ++i) {
        TextureRequest request;
        request.name = prefix + textureMap.texture(i);
        request.width = entryWidth;
        request.height = entryHeight;
        request.frameCount = textureMap.texture_size();
        request.frameIndex = i;
        if (SizeModifier)
            SizeModifier->ModifyTextureSize(request.name, request.width, request.height);
        IDirect3DBaseTexture9* texture = scene.FindTexture(request.name, typeId);
        if (texture) {
            m_bFreshlyLoaded = false;
        } else {
            request.mipLevelsToSkip = MipLevelsToSkip(entryWidth, request.width);
            // The prefix only tells combined maps apart in the cache; the file
            // keeps its own name.
            TextureBytes bytes(textureMap.texture(i), textureImages);
            if (!bytes.m_bFound) {
                LogPrintf(&MainLog, "FAILED to find and load texture: %s\n", request.name.c_str());
            } else {
                texture = LoadTextures(scene.GetDevice(), bytes.m_Data, request);
                if (texture)
                    scene.AddTexture(request.name, typeId, texture);
            }
            m_bFreshlyLoaded = true;
        }
        if (texture)
            m_Frames.push_back(texture);
        if (i == 0 && typeId == 4) {
            if (IDirect3DCubeTexture9* cube = FindEnvironmentCube(m_Name)) {
                static_cast<EnvironmentMap*>(this)->TakeCube(cube);
                break;
            }
        }
    }
}

void DiffuseAlphaMap::LoadCombinedFromPack(const ScenePack::TextureMap& textureMap, const TextureImages& textureImages,
                                           ITextureScene& scene, const Map* baseMap)
{
    if (!baseMap) {
        LoadFromPack(textureMap, textureImages, scene, "");
        return;
    }
    LoadFromPack(textureMap, textureImages, scene, baseMap->m_Name);
    if (m_bFreshlyLoaded)
        CombineWithBase(*baseMap);
}

void Map::CombineWithBase(const Map& baseMap)
{
    if (m_Frames.empty() || m_Frames.size() != baseMap.m_Frames.size())
        return;
    for (size_t i = 0; i < m_Frames.size(); ++i) {
        if (m_Frames[i]->GetType() != D3DRTYPE_TEXTURE || baseMap.m_Frames[i]->GetType() != D3DRTYPE_TEXTURE)
            continue;
        auto* destination = static_cast<IDirect3DTexture9*>(m_Frames[i]);
        auto* source = static_cast<IDirect3DTexture9*>(baseMap.m_Frames[i]);
        if (CopyTextureColors(destination, source))
            continue;
        LogPrintf(&MainLog, "Can't combine two textures: '%s' and '%s'. ", m_Name.c_str(), baseMap.m_Name.c_str());
        const DWORD ownLevels = destination->GetLevelCount(), baseLevels = source->GetLevelCount();
        if (ownLevels != baseLevels)
            LogPrintf(&MainLog, "There are have different mipmap levels: %u and %u. ", ownLevels, baseLevels);
        D3DSURFACE_DESC own{}, base{};
        destination->GetLevelDesc(0, &own);
        source->GetLevelDesc(0, &base);
        if (own.Width != base.Width || own.Height != base.Height)
            LogPrintf(&MainLog, "There are have different sizes: (%u, %u) and (%u, %u).", own.Width, own.Height,
                      base.Width, base.Height);
        LogPrintf(&MainLog, "\n");
    }
}

IDirect3DBaseTexture9* DiffuseMap::LoadTextures(IDirect3DDevice9* device, const TextureData& data,
                                                const TextureRequest& request)
{
    const std::string extension = Extension(request.name);
    D3DFORMAT format = D3DFMT_UNKNOWN;
    if (extension == ".png" || extension == ".tga")
        format = ChooseAlphaFormat(device);
    else if (extension != ".dds")
        format = ChooseOpaqueFormat(device);
    return CreateTextureFromFileData(device, data, request, DiffuseMipLevels, format);
}

IDirect3DBaseTexture9* DiffuseAlphaMap::LoadTextures(IDirect3DDevice9* device, const TextureData& data,
                                                     const TextureRequest& request)
{
    const D3DFORMAT format = EndsWithDdsIgnoringCase(request.name) ? D3DFMT_UNKNOWN : ChooseDiffuseAlphaFormat(device);
    IDirect3DTexture9* texture = CreateTextureFromFileData(device, data, request, DiffuseAlphaMipLevels, format);
    if (texture && !HasOwnAlpha(Extension(request.name)))
        MakeAlphaFromColour(texture, (m_uAddressModes & 1) != 0);
    return texture;
}

IDirect3DBaseTexture9* AlphaMap::LoadTextures(IDirect3DDevice9* device, const TextureData& data,
                                              const TextureRequest& request)
{
    const D3DFORMAT format = EndsWithDdsIgnoringCase(request.name) ? D3DFMT_UNKNOWN : ChooseAlphaFormat(device);
    IDirect3DTexture9* texture = CreateTextureFromFileData(device, data, request, AlphaMipLevels, format);
    if (texture && !HasOwnAlpha(Extension(request.name)))
        MakeAlphaFromColour(texture, false);
    return texture;
}

IDirect3DBaseTexture9* LightMap::LoadTextures(IDirect3DDevice9* device, const TextureData& data,
                                              const TextureRequest& request)
{
    const D3DFORMAT format = Extension(request.name) == ".dds" ? D3DFMT_UNKNOWN : ChooseLightMapFormat(device);
    return CreateTextureFromFileData(device, data, request, LightMipLevels, format);
}

IDirect3DBaseTexture9* EnvironmentMap::LoadTextures(IDirect3DDevice9* device, const TextureData& data,
                                                    const TextureRequest& request)
{
    std::string extension =
        request.name.substr(request.name.rfind('.') == std::string::npos ? 0 : request.name.rfind('.') + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    if (extension == "DDS") {
        IDirect3DCubeTexture9* cube = nullptr;
        const HRESULT hr = D3DXCreateCubeTextureFromFileInMemory(device, data.bytes, data.length, &cube);
        if (FAILED(hr)) {
            LogPrintf(&MainLog, "Error loading texture %s: %s\n", request.name.c_str(), DXGetErrorString(hr));
            return nullptr;
        }
        CountCube(cube, request.name, true);
        if (m_pCube)
            m_pCube->Release();
        m_pCube = cube;
        StoreEnvironmentCube(m_Name, cube);
        return nullptr;
    }
    if (m_bCubeComplete)
        return nullptr;
    const int faceOffset = request.frameCount > 6 ? 1 : 0;
    const D3DFORMAT format = ChooseOpaqueFormat(device);
    IDirect3DTexture9* flat = nullptr;
    if (request.frameIndex == 0) {
        const HRESULT hr =
            CreateFromMemory(device, data.bytes, data.length, request.width, request.height, 1, format, &flat);
        if (FAILED(hr)) {
            LogPrintf(&MainLog, "Error in %s, line %u\n", __FILE__, __LINE__);
            LogPrintf(&MainLog, "Error creating EnvironmentMap %s: %s\n", request.name.c_str(), DXGetErrorString(hr));
        } else {
            CountLoadedTexture(flat, request.name);
        }
        if (faceOffset == 1)
            return flat;
    }
    if (!m_pCube) {
        UINT edge = request.width;
        D3DXIMAGE_INFO info{};
        if (edge == 0 && SUCCEEDED(D3DXGetImageInfoFromFileInMemory(data.bytes, data.length, &info)))
            edge = info.Width;
        if (FAILED(D3DXCreateCubeTexture(device, edge, 1, 0, format, D3DPOOL_MANAGED, &m_pCube))) {
            m_pCube = nullptr;
            LogPrintf(&MainLog, "Warning: Can't create cube environment map!\n");
            m_bCubeComplete = true;
            // The flat frame stays usable; dropping it would leak it.
            return flat;
        }
        CountCube(m_pCube, request.name, false);
    }
    const int face = request.frameIndex - faceOffset;
    IDirect3DSurface9* surface = nullptr;
    HRESULT hr = D3DERR_INVALIDCALL;
    if (face >= 0 && face < 6 &&
        SUCCEEDED(hr = m_pCube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), 0, &surface))) {
        hr = D3DXLoadSurfaceFromFileInMemory(surface, nullptr, nullptr, data.bytes, data.length, nullptr, D3DX_DEFAULT,
                                             0, nullptr);
        surface->Release();
    }
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "Error in %s, line %u\n", __FILE__, __LINE__);
        LogPrintf(&MainLog, "Error: %s\n", DXGetErrorString(hr));
    }
    if (face == 5) {
        m_bCubeComplete = true;
        StoreEnvironmentCube(m_Name, m_pCube);
    }
    return flat;
}
