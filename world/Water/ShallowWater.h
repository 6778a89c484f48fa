// The lake as water: turns one flat scene object ("Water01") into a surface
// drawn by the water shader (CWaterfallPond) over two pictures rendered every
// frame, the scene above the water mirrored at its plane and the scene below
// it, each clipped at the water plane. Without render targets it falls back
// to a simple water: the lake keeps its own material, whose diffuse texture
// becomes a blend of itself at two scrolling offsets.
//     water.m_iMode = 2;  water.m_pWaterObject = water.m_pSimpleWaterObject = lake;
//     water.ComputePlanes();
//     water.Setup(tuning, "Water");
//     water.AddAboveWaterObject(mill);  water.AddUnderWaterObject(bed, false);
//     // each frame: water.RenderTextures(camera); ...scene...; water.Render();
#pragma once

#include "Graphics/RenderToTexture.h"
#include "WaterObjectEntry.h"
#include "WaterfallPond.h"

#include <d3dx9math.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Camera;
class CManagedTexture;
class CRandomBlur;
class DiffuseMap;
class GeomObject;
class RenderQueueObjectPart;
class TextureMixer;
class TuningControl;

class ShallowWater {
public:
    ShallowWater();
    ~ShallowWater();
    ShallowWater(const ShallowWater&) = delete;
    ShallowWater& operator=(const ShallowWater&) = delete;

    int Setup(TuningControl& tuning, const std::string& prefix);
    void ComputePlanes();
    void AddAboveWaterObject(GeomObject* object);
    // Takes the parts out of the mirror's list, and the objects they belong to out
    // of its material swaps: for what a hook before the mirror already draws.
    void RemoveAboveWaterParts(const std::vector<RenderQueueObjectPart*>& parts);
    void AddUnderWaterObject(GeomObject* object, bool noReplacement);
    void SetClipPlaneShift(float shift);
    void SetUseTextureSpaceOptimization(bool use);

    // The frame (ShallowWaterPasses.cpp).
    int RenderTextures(Camera* camera);
    int Render();
    void RenderReflection(Camera* camera);
    void RenderRefraction(Camera* camera);
    // Lets go of the pictures, blurs and pond targets and of their device references, before
    // the device goes; the next set-up makes them again.
    void ReleaseRenderTargets();
    // The texture-space scale and offset that fit both pictures to the lake's
    // screen rectangle, margins included; 1/(uR-uL) and its like stay finite
    // for a lake off screen or behind the camera.
    static void ComputeTextureSpace(float left, float top, float right, float bottom, float width, float height,
                                    D3DXVECTOR4* scale, D3DXVECTOR4* offset);

    int m_iMode = 2;
    IDirect3DDevice9* m_pDevice = nullptr;
    IDirect3DBaseTexture9* m_pEnvironmentTexture = nullptr;
    IDirect3DBaseTexture9* m_pBumpTextures[3] = {};
    CWaterfallPond m_Pond;
    GeomObject* m_pWaterObject = nullptr;
    GeomObject* m_pSimpleWaterObject = nullptr;

    CRenderToTexture m_Reflection;
    std::vector<WaterObjectEntry> m_AboveWaterEntries;
    std::vector<RenderQueueObjectPart*> m_AboveWaterParts;
    std::vector<std::function<void()>> m_AfterReflectionHooks;
    std::vector<std::function<void()>> m_BeforeReflectionHooks;
    std::unique_ptr<CRandomBlur> m_pReflectionBlur;
    IDirect3DTexture9* m_pCurrentReflectionTexture = nullptr;
    int m_iReflectionWidth = 0, m_iReflectionHeight = 0;
    D3DXCOLOR m_ReflectionFogColor{0, 0, 0, 0};
    float m_fReflectionFogDensity = 0;
    bool m_bReflectionFog = false;

    CRenderToTexture m_Refraction;
    int m_iRefractionWidth = 0, m_iRefractionHeight = 0;
    int m_iDepthWidth = 0, m_iDepthHeight = 0;
    DiffuseMap* m_pSimpleWaterMap = nullptr;
    std::unique_ptr<CManagedTexture> m_pMixedTexture;
    std::unique_ptr<TextureMixer> m_pTextureMixer;
    std::vector<WaterObjectEntry> m_UnderWaterEntries;
    bool m_bRefraction = true;

    CRenderToTexture m_Specular;
    std::unique_ptr<CRandomBlur> m_pSpecularBlur;
    int m_iSpecularWidth = 0, m_iSpecularHeight = 0;
    const void* m_pSpecularLights = nullptr; // nothing sets it: no specular picture

    D3DXPLANE m_ReflectionClipPlane{0, 0, 1, 0};
    D3DXPLANE m_RefractionClipPlane{0, 0, -1, 0};
    D3DXPLANE m_WaterPlane{0, 0, 1, 0};
    float m_fClipPlaneShift = 0;
    bool m_bUseTextureSpaceOptimization = true;
    // The "_clone" materials of both lists, freed with the water.
    WaterMaterialClones m_MaterialClones;

private:
    HRESULT CreateRenderTargets();
    void ReadTextureSizes(TuningControl& tuning, const std::string& prefix);
    void SetupReflectionBlur(TuningControl& tuning, const std::string& prefix);
    void SetupSimpleWater(TuningControl& tuning, const std::string& prefix);
    // The target's texture, made again first when a reset took it.
    static IDirect3DTexture9* TargetTexture(CRenderToTexture& target);
    // Makes the mixed texture the simple-water map's only frame.
    void UseMixedTexture(IDirect3DTexture9* texture);

    // Callbacks bound to the tuning do nothing once the water is gone.
    std::shared_ptr<ShallowWater*> m_pAlive;
};
