// The water shader object: draws the lake's surface with one effect file
// ("JapaneseWater.fx" in the scene) whose parameters are found by semantic,
// renders a depth texture of what lies under the water for it, and binds
// its artistic values to tunable parameters under a prefix ("Water").
//     pond.m_pCamera = camera;             // every frame, by the owner
//     pond.Setup("Water", &tuning, true);  // once, after the owner's set-up
//     pond.Render();                       // initialises on first use
// Tuning callbacks are bound once per set of switches: initialising again
// after a device reset writes the stored values into the new effect
// without binding anything twice, and a callback outliving the object does
// nothing.
#pragma once

#include "Engine/Effect.h"
#include "Graphics/DeviceObject.h"
#include "Graphics/EffectManager.h"
#include "Graphics/RenderToTexture.h"
#include "Graphics/Technique.h"
#include "Utils/LocalTimer.h"
#include "WaterSurfaceObject.h"

#include <d3dx9effect.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Camera;
class CDeviceStateManager;
class GeomObject;
class TuningControl;

class CWaterfallPond : public CDeviceObject, public EffectUpdateObserver {
public:
    struct WaterDepthBinding {
        std::string name;
        std::function<void(EffectVariable&)> setter;
        EffectVariablePtr variable;
        bool bound = false;
    };

    CWaterfallPond();
    ~CWaterfallPond() override;
    CWaterfallPond(const CWaterfallPond&) = delete;
    CWaterfallPond& operator=(const CWaterfallPond&) = delete;

    void Setup(const std::string& prefix, TuningControl* tuning, bool bindFog);
    void Render();
    HRESULT CreateDepthTarget();
    void UpdateClipPlane();
    void ReleaseDeviceResources() override;
    // Lets go of the depth picture and its device reference; the next set-up makes it again.
    void ReleaseDepthTarget();
    void OnEffectsUpdated(std::shared_ptr<Effect>& effect) override;

    HRESULT CompileEffect();
    void FetchParameters();
    void LoadDepthEffect();
    void BindDepthEffectVariables();
    void RenderDepthTexture();
    void UpdateDepthEffectVariables();
    void UpdateEffectVariables();

    // Stores a texture and writes it into the effect through its handle.
    void SetTexture(IDirect3DBaseTexture9** slot, D3DXHANDLE handle, IDirect3DBaseTexture9* texture);
    // The scale and shift of the texture-space optimisation, stored and written.
    void SetProjection(const D3DXVECTOR4& scale, const D3DXVECTOR4& shift);

    CLocalTimer m_Timer;
    CDeviceStateManager* m_pStates = nullptr;
    WaterSurfaceObject m_Surface;
    Camera* m_pCamera = nullptr;
    bool m_bNeedsInitialisation = true;
    D3DXVECTOR2 m_BumpOffsets[3] = {{0, 0}, {0, 0}, {0, 0}};
    D3DXVECTOR2 m_BumpSpeeds[3] = {{0, 0}, {0, 0}, {0, 0}};
    float m_fBumpTile = 0;
    D3DXVECTOR2 m_BumpCorrection{0.5f, 0.5f};
    float m_fRefractExpansion = 0, m_fRefractDisplacement = 0, m_fReflectIntensityVertex = 0, m_fRefractDepth = 0;
    float m_fRefractIntensityPixel = 0, m_fRefractAttenuation = 0, m_fReflectIntensityPixel = 0;
    float m_fBumpAttenuationMin = 0, m_fBumpAttenuationMax = 1000000.0f;
    float m_fFresnelPow = 0;
    D3DXVECTOR4 m_RefractFogColor{0, 0, 0, 1}, m_RefractShadeColor{0, 0, 0, 1}, m_ReflectShadeColor{0, 0, 0, 1};
    D3DXVECTOR4 m_ProjectionScale{1, 1, 1, 1};
    D3DXVECTOR4 m_ProjectionShift{0, 0, 0, 0};
    D3DXVECTOR4 m_FogColor{0, 0, 0, 1};
    float m_fFogDensity = 0;
    float m_fReflectionContrast = 0, m_fReflectionBrightness = 0, m_fPlanarVsCubemapFactor = 0;
    float m_fDiffuseTilingX = 1, m_fDiffuseTilingY = 1, m_fDiffuseSpeedX = 0, m_fDiffuseSpeedY = 0;
    D3DXMATRIX m_mViewProjection, m_mWorld, m_mWorldView;
    IDirect3DBaseTexture9* m_pRefractionTexture = nullptr;
    IDirect3DBaseTexture9* m_pDiffuseTexture = nullptr;
    IDirect3DBaseTexture9* m_pBumpTextures[3] = {};
    IDirect3DBaseTexture9* m_pSpecularTexture = nullptr;
    IDirect3DBaseTexture9* m_pEnvironmentTexture = nullptr;
    IDirect3DBaseTexture9* m_pReflectionTexture = nullptr;
    D3DXPLANE m_ClipPlane{0, 0, -1, 0};
    D3DXVECTOR3 m_vWaterPosition{0, 0, 0};
    CRenderToTexture m_DepthTarget;
    std::vector<GeomObject*> m_DepthObjects;
    Effect m_DepthEffect;
    Technique m_DepthTechnique;
    EffectVariablePtr m_pDepthWorldMatrix, m_pDepthDiffuse;
    UINT m_uDepthWidth = 0, m_uDepthHeight = 0;
    bool m_bDepthTexture = true;
    bool m_bRefraction = true;
    bool m_bSimpleDiffuse = false;
    int32_t m_iLowQuality = 0;
    std::string m_sPrefix;
    TuningControl* m_pTuning = nullptr;
    float m_fDiffuseAlpha = 0.7f;
    float m_fDepthFactor = 0.01f;
    float m_fClipPlaneShift = 0;
    std::vector<WaterDepthBinding> m_DepthBindings;
    std::string m_sLastCompileMessage;
    ID3DXEffect* m_pEffect = nullptr;
    std::string m_sEffectFileName = "water.fx";
    bool m_bPlanarSpecular = false;
    bool m_bBindFog = true;

    // Parameter handles, by semantic.
    D3DXHANDLE m_hTextureDiffuse = nullptr, m_hTextureBump[3] = {}, m_hTextureSpecular = nullptr,
               m_hTextureEnvironment = nullptr, m_hTextureReflection = nullptr, m_hTextureRefraction = nullptr,
               m_hTextureDepth = nullptr;
    D3DXHANDLE m_hMatrixWorld = nullptr, m_hMatrixWorldView = nullptr, m_hMatrixWorldViewProjection = nullptr;
    D3DXHANDLE m_hBumpTexCoordDispl[3] = {}, m_hBumpTexCoordTile = nullptr, m_hBumpCorrection = nullptr;
    D3DXHANDLE m_hRefractExpansionVertex = nullptr, m_hRefractDisplVertex = nullptr, m_hRefractDepth = nullptr,
               m_hReflectIntensityVertex = nullptr;
    D3DXHANDLE m_hRefractIntensityPixel = nullptr, m_hRefractAttenuation = nullptr, m_hReflectIntensityPixel = nullptr;
    D3DXHANDLE m_hRefractFogColor = nullptr, m_hRefractShadeColor = nullptr, m_hReflectShadeColor = nullptr;
    D3DXHANDLE m_hProjectionScale = nullptr, m_hProjectionShift = nullptr;
    D3DXHANDLE m_hFresnelPow = nullptr, m_hBumpAttenuationMin = nullptr, m_hBumpAttenuationMax = nullptr;
    D3DXHANDLE m_hEyePosition = nullptr;
    D3DXHANDLE m_hFogDensity = nullptr, m_hFogDensity2 = nullptr, m_hFogColor = nullptr;
    D3DXHANDLE m_hReflectionBrightness = nullptr, m_hReflectionContrast = nullptr, m_hPlanarVsCubemapFactor = nullptr;

private:
    // WaterfallPondTuning.cpp
    void BindBumpTuning();
    void BindFogTuning();
    void BindDiffuseTuning();
    void BindRefractionTuning();
    void BindReflectionTuning();
    void BindProjectionScaleTuning();
    // Creates a missing parameter with its default, shown and used.
    void Ensure(const std::string& name, float value);
    // Wraps a setter so that it does nothing once this object is gone.
    template <typename Setter>
    auto Guard(Setter setter);
    void WriteFloat(D3DXHANDLE handle, float value);
    void WriteVector(D3DXHANDLE handle, const D3DXVECTOR4& value);

    std::shared_ptr<CWaterfallPond*> m_pAlive;
    // The tuning, prefix and switches the callbacks were bound with.
    std::string m_sBoundKey;
};
