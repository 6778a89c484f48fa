// The one keeper of the Direct3D 9 device's state. Render, texture-stage and
// sampler states go through its caches, so unchanged values never reach the
// device, and drawing code brackets temporary changes with PushStates and
// PopStates. It also keeps the transforms, the user clip plane, the light
// slots, the device objects to release before a reset, and video-memory totals.
// While it has a device it is the scene's render-device state: lights and
// cameras reach the device through it.
#pragma once

#include "Graphics/StateCache.h"
#include "Scene/SceneDeviceState.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <vector>

class CDeviceObject;
struct D3DXIMAGE_INFO;
class LightList;

class CDeviceStateManager : public ISceneDeviceState {
public:
    static constexpr uint32_t StageCount = 8;
    static constexpr uint32_t TextureStageStateCount = 33;
    static constexpr uint32_t SamplerStateCount = 14;
    static constexpr uint32_t RenderStateCount = 210;
    // Every vertex stream and sampler stage the device has.
    static constexpr uint32_t DeviceStreamCount = 16;
    static constexpr uint32_t DeviceSamplerCount = 16;

    struct LightSlot {
        BOOL enabled;
        D3DLIGHT9 light;
    };

    static CDeviceStateManager* Instance();

    // Also registers this state with the scene while there is a device.
    void SetDevice(IDirect3DDevice9* device);
    // Inline: drawing code sets the same values around every mesh, and an
    // unchanged one ends at the cache.
    void SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
    {
        if (DWORD(state) >= RenderStateCount)
            return RefuseRenderState(state);
        if (m_RenderStates.Set(state, value))
            m_pDevice->SetRenderState(state, value);
    }
    void SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
    {
        if (stage >= StageCount || DWORD(type) >= TextureStageStateCount)
            return RefuseStageState("texture stage state", "stage", DWORD(type), stage);
        if (m_TextureStageStates.Set(stage * TextureStageStateCount + type, value))
            m_pDevice->SetTextureStageState(stage, type, value);
    }
    void SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
    {
        if (sampler >= StageCount || DWORD(type) >= SamplerStateCount)
            return RefuseStageState("sampler state", "sampler", DWORD(type), sampler);
        if (m_SamplerStates.Set(sampler * SamplerStateCount + type, value))
            m_pDevice->SetSamplerState(sampler, type, value);
    }
    DWORD GetRenderState(D3DRENDERSTATETYPE state) const;
    DWORD GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const;
    DWORD GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const;
    void PushStates();
    void PopStates();

    D3DMATRIX* GetTransform(D3DTRANSFORMSTATETYPE type);
    void SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix);
    void SetNearPlaneOffset(float offset);
    bool TransformClipPlane();
    bool ApplyClipPlane();

    // The scene's render-device state: each light index's record and enable
    // flag are cached, and a failing device call leaves the cache as it was.
    void SetCurrentLightList(const LightList* list) override;
    bool IsLightEnabled(DWORD index) const override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9& light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    void SetViewTransform(const D3DMATRIX& view) override;
    void SetProjectionTransform(const D3DMATRIX& projection) override;

    bool ResetDevice(D3DPRESENT_PARAMETERS* presentParameters);
    HRESULT LoadLogoTextureFromFile(LPDIRECT3DTEXTURE9* texture, D3DXIMAGE_INFO* sourceInfo);
    HRESULT CreateTextureFromResource(LPCSTR resource, LPDIRECT3DTEXTURE9* texture, D3DXIMAGE_INFO* sourceInfo);
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface9** surface);

    // Adds a texture read from a file or resource to the totals when it was made.
    void CountLoadedTexture(HRESULT result, IDirect3DTexture9* texture);

    void RegisterDeviceObject(CDeviceObject* object);
    void UnregisterDeviceObject(CDeviceObject* object);

    IDirect3DDevice9* m_pDevice = nullptr;
    std::vector<IDirect3DVertexBuffer9*> m_VertexBuffers;
    std::vector<IDirect3DIndexBuffer9*> m_IndexBuffers;
    uint32_t m_uTotalMemory = 0;
    uint32_t m_uVertexBufferMemory = 0;
    uint32_t m_uIndexBufferMemory = 0;
    uint32_t m_uLoadedTextureMemory = 0;
    uint32_t m_uCreatedTextureMemory = 0;
    LightSlot m_Lights[8] = {};
    uint32_t m_uEnabledLights = 0;
    std::vector<CDeviceObject*> m_DeviceObjects;
    const LightList* m_pCurrentLightList = nullptr;
    D3DXPLANE m_ClipPlane = {0, 0, 0, 0};
    D3DXPLANE m_WorldClipPlane = {0, 0, 0, 0};
    bool m_bClipPlaneChanged = true;
    bool m_bWorldPlaneOnDevice = true;

private:
    CDeviceStateManager() = default;
    void LoadDefaults();
    // Log a state outside the caches (a stage above 7, an unknown type), which is not set.
    static void RefuseRenderState(D3DRENDERSTATETYPE state);
    static void RefuseStageState(const char* kind, const char* unit, DWORD type, DWORD stage);
    static uint32_t TransformSlot(D3DTRANSFORMSTATETYPE type);

    CStateCache<StageCount * TextureStageStateCount> m_TextureStageStates;
    CStateCache<StageCount * SamplerStateCount> m_SamplerStates;
    CStateCache<RenderStateCount> m_RenderStates;
    int32_t m_iIgnoredPushes = 0;
    D3DMATRIX m_Transforms[15] = {};
    float m_fNearPlaneOffset = 0.0f;
};

UINT GetFormatBytesPerPixel(D3DFORMAT format);
UINT GetTextureMemorySize(IDirect3DTexture9* texture);
UINT GetCubeTextureMemorySize(IDirect3DCubeTexture9* texture);
