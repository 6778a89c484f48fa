// Loading of the world scene: the valley's pack, the tangent spaces, the
// cameras, then every effect's set-up in a fixed order, each announced in the
// log; and the release of what loading made outside the scene.
#include "Scene/Quellmoor.h"

#include "Graphics/DXUtil.h"
#include "Graphics/EffectManager.h"
#include "Graphics/TextureCache.h"
#include "Scene/GeomObject.h"
#include "Scene/ObjectList.h"
#include "Scene/TangentCache.h"
#include "Scene/WorldLoading.h"
#include "Utils/Log.h"
#include "Utils/StringsFile.h"

void CQuellmoor::LoadScene()
{
    const int quality = CWorldLoading::GraphicsQuality(m_Settings);
    m_nGraphicsQuality = quality;
    m_bHighQualityTextures = quality >= 2;
    m_bHighQuality = quality >= 2;
    EffectManager::Instance()->SetMaterialSetName("QM");
    SetUseTangentCache(false);

    InstallSceneMaterials();
    m_pMainScene = std::make_unique<Scene>();
    LogPrintf(&MainLog, "Loading scene...\n");
    m_uLoadingTotal += unsigned(CWorldLoading::CountLoadingSteps(*m_pMainScene, m_Settings));
    m_pMainScene->Load(CWorldLoading::kScenePack, this);
    m_pMainScene->m_pRoot->Update();
    CWorldLoading::ComputeTangents(*m_pMainScene);

    LogPrintf(&MainLog, "Init cameras\n");
    InitCameras();
    LogPrintf(&MainLog, "Init skybox\n");
    InitSkybox();
    LogPrintf(&MainLog, "Init starry sky\n");
    SetupStarrySky();

    m_Tuning.Register3("BackgroundColor.R", "BackgroundColor.G", "BackgroundColor.B",
                       [this](float r, float g, float b) { m_ClearColor = CWorldLoading::ClearColor(r, g, b); });
    m_pMainScene->InitTuning(&m_Tuning, "Scene.");

    std::vector<std::string> opaque;
    DXUtil::LoadStringsFile("alphablend_disable.txt", opaque);
    CWorldLoading::DisableAlphaBlending(*m_pMainScene, opaque);
    m_pEnvironmentCube = CWorldLoading::LoadEnvironmentCube();
    m_LayeredFog.LoadFogTexture(*m_pMainScene);
    m_pFogMap = m_LayeredFog.m_pFogTexture;

    LogPrintf(&MainLog, "Init boat\n");
    SetupBoat();
    LogPrintf(&MainLog, "Init fog controller\n");
    SetupFogController();
    LogPrintf(&MainLog, "Init noise objects\n");
    SetupNoiseObjects();
    LogPrintf(&MainLog, "Init water\n");
    SetupWaterObjects();
    SetupWater();
    LogPrintf(&MainLog, "Init rotation objects\n");
    SetupRotationObjects();
    LogPrintf(&MainLog, "Init clouds\n");
    SetupClouds();
    LogPrintf(&MainLog, "Init birds\n");
    SetupBats();
    LogPrintf(&MainLog, "Init fireflies\n");
    SetupFireflies();
    LogPrintf(&MainLog, "InitEffects\n");
    InitEffects();
    LogPrintf(&MainLog, "Init volumetric fog\n");
    m_pVolumetricFogObjects = std::make_shared<CObjectList>(m_pMainScene.get());
    m_pVolumetricFogObjects->SetHandler([this](GeomObject* object) { return AddLayeredFogObject(object); });
    m_pVolumetricFogObjects->Load(LayeredFog::ListName);
    ApplyLayeredFogTuning();
    LogPrintf(&MainLog, "Init leaves\n");
    SetupLeaves();
    LogPrintf(&MainLog, "Init steam\n");
    SetupSteam();
    LogPrintf(&MainLog, "Init projection shadows\n");
    SetupProjectionShadows();
    LogPrintf(&MainLog, "Init flames\n");
    SetupFlames();
    ApplyMaterialTuning();
    // Every mesh's buffers now, after the set-up changed materials and meshes,
    // so that the first frames do not wait for them.
    m_pMainScene->PrepareMeshes();
}

void CQuellmoor::ReleaseScene()
{
    // These point into the scene, which goes after this.
    m_pShadow1.reset();
    m_pShadow2.reset();
    m_WaterLayers.clear();
    // The lake's render targets hold the device, which goes before this object does.
    m_Water.ReleaseRenderTargets();
    m_pNoiseObjects.reset();
    m_pRotors.reset();
    m_pLeaves.reset();
    m_Bats.m_pFlock.reset();
    m_Fireflies.m_Sets.clear();
    if (m_Fireflies.m_pTexture) {
        m_Fireflies.m_pTexture->Release();
        m_Fireflies.m_pTexture = nullptr;
    }
    m_Flames.m_Flames.clear();
    m_Steam.m_Renderers.clear();
    m_Clouds.m_Queue.clear();
    for (auto& group : m_Fog.m_Groups)
        group->m_Objects.clear();
    if (m_pEnvironmentCube) {
        m_pEnvironmentCube->Release();
        m_pEnvironmentCube = nullptr;
    }
}
