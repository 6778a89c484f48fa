// CQuellmoor: the product's scene class. It loads the valley with its effects,
// steps it every frame, draws its layers in their fixed order, flies the camera
// groups with their fades, schedules the landscape's sounds and answers
// settings and tuning changes.
//
// The effects of the night landscape (sky, stars, water, fog, leaves, steam,
// flocks, fireflies, flames, shadows, rotating objects) plug in through the
// set-up, update and draw steps below; a step whose effect has not joined the
// class yet does nothing.
#pragma once

#include "ScreensaverAppInclude.h"

#include "Atmosphere/CloudOrder.h"
#include "Atmosphere/EnvironmentPass.h"
#include "Atmosphere/FogGroups.h"
#include "Atmosphere/LayeredFog.h"
#include "Atmosphere/MaterialRules.h"
#include "Atmosphere/SteamSources.h"
#include "Graphics/EffectManager.h"
#include "Living/BatFlock.h"
#include "Living/FireflyGroups.h"
#include "Living/Flames.h"
#include "Living/LeavesSetup.h"
#include "Living/NoiseObjects.h"
#include "Living/RotationObjects.h"
#include "Scene/CameraGroups.h"
#include "Scene/HalbertonCameraControl.h"
#include "Scene/WorldFrameStates.h"
#include "Scene/WorldSounds.h"
#include "ProjectionShadow.h"
#include "ShallowWater.h"
#include "SkyDome.h"
#include "WaterSetup.h"
#include "StarrySky.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CObjectList;
class GeomObject;
class RenderQueueObjectPart;

class CQuellmoor : public CScreensaverApp, public EffectUpdateObserver, public CDynamicEnvironmentRenderer {
public:
    explicit CQuellmoor(std::string commandLine);
    ~CQuellmoor() override;

    // The frame: fade-in, music start, sound volumes, sound schedule, music player.
    HRESULT UpdateFrame() override;
    void UpdateSounds() override;
    void LoadScene() override;
    int InitSounds() override;
    int ReadSettings() override;
    void ApplySettings() override;
    void ReleaseScene() override;
    void RenderScene() override;
    void OnChange(const std::string& name, const float& value) override;
    void OnEffectsUpdated(std::shared_ptr<Effect>& effect) override;
    // The world for an environment cube's face: sky, scene without distance fog, leaves.
    void RenderEnvironment() override;

    // Steps of the frame and of loading.
    void UpdateCamera();
    void InitCameras();
    void SetupCameraControl();
    void ApplySoundSettings();

    // The effects' steps, in the order loading runs them.
    void InitSkybox();
    void SetupStarrySky();
    void SetupBoat();
    void SetupFogController();
    void SetupNoiseObjects();
    void SetupWaterObjects();
    void SetupWater();
    void SetupRotationObjects();
    void SetupClouds();
    void SetupBats();
    void SetupFireflies();
    void InitEffects();
    bool AddLayeredFogObject(GeomObject* object);
    void SetupLeaves();
    void SetupSteam();
    void SetupProjectionShadows();
    void SetupFlames();
    void ApplyMaterialTuning();
    void ApplyLayeredFogTuning();
    void ApplyProjectionShadowTuning();
    // The effects' per-frame steps, in the order the frame runs them.
    void UpdateRotationObjects();
    void UpdateFog();
    // The default fog's colour and density for the current camera.
    void EvaluateFog(D3DCOLOR* color, float* density);
    void RenderSky();
    void RenderBoids();
    void RenderProjectionShadows();
    // The mirror and under-water pictures, with the frame's fog in the mirror.
    void RenderWaterTextures(D3DCOLOR fogColor, float fogDensity);
    void RenderWater();
    void RenderLeavesSet(const CWorldFrameStates::CFogParameters& fog);
    void DrawLeaves();
    void RenderFireflies();
    void RenderSteam();
    void RenderFlames();

    HalbertonCameraControl m_CameraControl;
    CCameraGroups::CameraFovs m_CameraFovs;
    // The sky dome keeps the "Skybox.*" objects, the far panorama, the moon and its halo.
    CSkyDome m_SkyDome;
    BYTE m_bHighQuality = 0;
    // "fog_map.png", kept by the scene's texture cache.
    IDirect3DTexture9* m_pFogMap = nullptr;
    std::shared_ptr<CObjectList> m_pVolumetricFogObjects;
    // The clouds, drawn in their list's order after the sky.
    CloudOrder m_Clouds;
    // Distance fog by view direction, ground fog in the materials, the
    // materials' effects and tuning, and the steam.
    FogGroups m_Fog;
    LayeredFog m_LayeredFog;
    MaterialRules m_MaterialRules;
    SteamSources m_Steam;
    // The lake (the set-up owns Water01 once it left the scene) and the mills' rotor shadows.
    ShallowWater m_Water;
    CWaterSetup m_WaterSetup;
    std::unique_ptr<CProjectionShadow> m_pShadow1, m_pShadow2;
    // The layers drawn over the lake (its shadow, its fog) that have their effects.
    std::vector<GeomObject*> m_WaterLayers;
    // Whether the current camera sees the lake this frame.
    bool m_bLakeInView = false;
    IDirect3DCubeTexture9* m_pEnvironmentCube = nullptr;
    // The living valley; each keeps pointers into the scene, so ReleaseScene
    // drops them before the scene goes.
    int m_nGraphicsQuality = 0;
    std::unique_ptr<CNoiseObjects> m_pNoiseObjects;
    std::unique_ptr<CRotationObjects> m_pRotors;
    std::unique_ptr<CLeavesSetup> m_pLeaves;
    // The frame's fog for the leaves, set before they draw.
    LeavesFogSettings m_LeavesFog;
    BatFlock m_Bats;
    CFireflyGroups m_Fireflies;
    CFlames m_Flames;
    CStarrySky m_StarrySky;
    // The loops and the random calls; their sound objects belong to m_Sounds.
    CWorldSounds m_WorldSounds;
    // Called after each layer of RenderScene with the layer's name, when set
    // (the world's benchmark times the layers with it).
    std::function<void(const char* layer)> m_OnLayerDrawn;

private:
    CCameraGroups m_CameraGroups;
    CWorldFrameStates m_FrameStates;
    // The music starts once, on the first frame the music is ready.
    bool m_bMusicStartPending = true;
};
