// Texture maps: one textured input of a material. A map holds its texture
// frames (owned by the scene's texture cache), the rules by which the effect
// samples it (channel, address modes, transform) and how it animates (frame
// rate, time offset, fixed frame, texture-transform animation).
#pragma once

#include "Utils/LocalTimer.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <map>
#include <string>
#include <vector>

namespace ScenePack {
class TextureMap;
class TextureImage;
} // namespace ScenePack
class Camera;
class ITextureScene;

// One texture name of a pack entry, as handed to Map::LoadTextures.
struct TextureRequest {
    UINT width = 0;
    UINT height = 0;
    std::string name;
    int frameCount = 0;
    int frameIndex = 0;
    int mipLevelsToSkip = 0;
};

struct TextureData {
    const BYTE* bytes = nullptr;
    UINT length = 0;
};

using TextureImages = std::map<std::string, const ScenePack::TextureImage*>;

class Map {
public:
    // Installed by the application to shrink the sizes of loaded textures.
    class CTextureSizeModifier {
    public:
        virtual void ModifyTextureSize(const std::string& name, UINT& width, UINT& height) = 0;
        virtual ~CTextureSizeModifier() = default;
    };

    struct TransformAnimation {
        float rotationSpeed = 0, centreU = 0, centreV = 0, scrollU = 0, scrollV = 0, scaleU = 1, scaleV = 1;
    };

    Map();
    Map(const Map&) = default;
    Map& operator=(const Map&) = default;

    virtual void Update();
    virtual IDirect3DBaseTexture9* LoadTextures(IDirect3DDevice9* device, const TextureData& data,
                                                const TextureRequest& request) = 0;
    virtual int GetTypeId() const = 0;
    virtual int GetFrameIndex();
    virtual void SetFrameRate(float rate);
    virtual void SetTimeOffset(float seconds);
    virtual void SetTransformAnimation(const TransformAnimation& animation, float startTime);
    virtual TransformAnimation GetTransformAnimation() const { return m_TransformAnimation; }
    virtual void SetStaticTransform(const float record[11]);
    virtual void AddTextureFrame(IDirect3DBaseTexture9* texture);
    virtual DWORD GetTexCoordIndex() const { return m_uTexCoordChannel; }
    virtual ~Map() = default;
    virtual DWORD GetTransformFlags() const;
    virtual IDirect3DBaseTexture9* GetCurrentTexture();

    void LoadFromPack(const ScenePack::TextureMap& textureMap, const TextureImages& textureImages, ITextureScene& scene,
                      const std::string& prefix);
    // Writes the base map's colours into this map's frames, pair by pair.
    void CombineWithBase(const Map& baseMap);
    bool HasFrames() const { return !m_Frames.empty(); }

    static CTextureSizeModifier* SizeModifier;
    static Camera* ViewCamera;
    // Mip levels for created textures; the application sets them from "MipMapNumber".
    static UINT DiffuseMipLevels, DiffuseAlphaMipLevels, AlphaMipLevels, LightMipLevels;

    std::string m_Name;
    WORD m_uTexCoordChannel = 0;
    std::vector<IDirect3DBaseTexture9*> m_Frames;
    CLocalTimer m_FrameTimer;
    float m_fFrameRate = 0;
    WORD m_uAddressModes = 0;
    D3DTEXTUREADDRESS m_AddressU = D3DTADDRESS_WRAP;
    D3DTEXTUREADDRESS m_AddressV = D3DTADDRESS_WRAP;
    CLocalTimer m_TransformTimer;
    bool m_bTransformAnimated = false;
    bool m_bStaticTransformSet = false;
    TransformAnimation m_TransformAnimation;
    float m_StaticTransform[11] = {};
    // angle, centre u and v, offset u and v, scale u and v
    float m_TransformState[7] = {0, 0, 0, 0, 0, 1, 1};
    D3DXVECTOR2 m_BaseOffset{0, 0};
    D3DXVECTOR2 m_BaseScale{1, 1};
    D3DXMATRIX m_Transform;
    bool m_bFreshlyLoaded = false;
    bool m_bDirty = true;
    float m_fTimeOffset = 0;
    int m_iFixedFrame = -1;

protected:
    // Reads the address words of a pack entry: bits 2-3 and 4-5 are U and V minus one.
    void SetAddressModes(WORD addressModes);
};

class DiffuseMap : public Map {
public:
    IDirect3DBaseTexture9* LoadTextures(IDirect3DDevice9* device, const TextureData& data,
                                        const TextureRequest& request) override;
    int GetTypeId() const override { return 0; }
    virtual void SetAlphaFactor(BYTE factor) { m_uAlphaFactor = factor; }
    virtual BYTE GetAlphaFactor() const { return m_uAlphaFactor; }

    BYTE m_uAlphaFactor = 255;
};

class DiffuseAlphaMap : public DiffuseMap {
public:
    IDirect3DBaseTexture9* LoadTextures(IDirect3DDevice9* device, const TextureData& data,
                                        const TextureRequest& request) override;
    int GetTypeId() const override { return 7; }
    // With a base map, loads under the base's name and combines the base's colours in.
    void LoadCombinedFromPack(const ScenePack::TextureMap& textureMap, const TextureImages& textureImages,
                              ITextureScene& scene, const Map* baseMap);
};

class ProjectionMap : public DiffuseMap {
public:
    int GetTypeId() const override { return 9; }
};

class AlphaMap : public Map {
public:
    explicit AlphaMap(int typeId = 5)
        : m_iTypeId(typeId)
    {
    }
    IDirect3DBaseTexture9* LoadTextures(IDirect3DDevice9* device, const TextureData& data,
                                        const TextureRequest& request) override;
    int GetTypeId() const override { return m_iTypeId; }

    int m_iTypeId;
};

class LightMap : public Map {
public:
    IDirect3DBaseTexture9* LoadTextures(IDirect3DDevice9* device, const TextureData& data,
                                        const TextureRequest& request) override;
    int GetTypeId() const override { return 6; }
};

class EnvironmentMap : public Map {
public:
    EnvironmentMap() = default;
    EnvironmentMap(const EnvironmentMap& other);
    EnvironmentMap& operator=(const EnvironmentMap& other);
    ~EnvironmentMap() override;

    void Update() override;
    IDirect3DBaseTexture9* LoadTextures(IDirect3DDevice9* device, const TextureData& data,
                                        const TextureRequest& request) override;
    int GetTypeId() const override { return 4; }
    DWORD GetTexCoordIndex() const override;
    DWORD GetTransformFlags() const override;
    IDirect3DBaseTexture9* GetCurrentTexture() override;

    // Takes a cube (adding a reference) and marks it complete.
    void TakeCube(IDirect3DCubeTexture9* cube);

    IDirect3DCubeTexture9* m_pCube = nullptr;
    bool m_bCubeComplete = false;
};
