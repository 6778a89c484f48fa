// The generated valley through the engine as it stands: the pack loads from
// this program's resources, its materials find their effects, and frames
// from camera shots of several groups draw headless on llvmpipe at 1280x720
// with the world's layers drawn as the world scene draws them (the objects
// it takes out of the queue or hides are hidden here). The frames are
// compared at half size with reference/ under a tolerance and checked for the night look:
// dark overall, blue shadows, warm lights, nothing crushed to pure black.
//
// After an intended change of the valley, rewrite the references with
//     QUELLMOOR_UPDATE_REFERENCES=1 ctest -R ValleyRender
// and look at them before committing. The table of draws and triangles per
// shot is printed on every run.
#include "ImageCompare.h"
#include "SceneTestDevice.h"
#include "SceneTestSupport.h"

#include "Graphics/Material.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "Utils/GlobalTimer.h"
#include "Utils/Log.h"

#include <d3d9.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace FirstPicture;

constexpr UINT kWidth = 1280, kHeight = 720;
constexpr float kStep = 0.04f;
constexpr int kChannelTolerance = 24;
constexpr double kDifferingShare = 0.02;
// The clear colour: the sky at the zenith, where the sky dome is clear.
constexpr D3DCOLOR kClear = 0xFF080C1C;

// What the world scene takes out of the normal pass or draws only into the
// lake's passes: hidden here, so the frame shows what a viewer sees of them.
const std::regex kNotInNormalPass("Space0[1-3]|Water_shadow_01|Underwater_.*|Abovewater_.*|.*_shadow_catcher|"
                                  ".*_waterclip.*");
// The sky's layers, which the world draws before the scene: the dome first,
// then the panoramas, clouds and moon over it without depth writes.
const std::regex kSkyDome("Skybox.*");
const std::regex kSkyLayers("Panorama_.*|cirrostratus_.*|Altostratus_.*|Cumulus_.*|Moon.*|bb2_Moon_halo_01");
enum Layer { Hidden, Dome, SkyLayer, Ground };

class ValleyRenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        GlobalTimerKind = GlobalTimerFixedStep;
        GetGlobalTimer()->SetSpeed(kStep);
        s_pTestDevice = std::make_unique<SceneTestDevice>(kWidth, kHeight);
        s_pDevice = s_pTestDevice->Device();
        if (!s_pDevice)
            return;
        s_uLogMark = MainLog.GetText().size();
        s_pScene = new Scene();
        s_pScene->Load("Quellmoor.SSS", &s_Progress);
        for (GeomObject* object : s_pScene->FindObjects(".*")) {
            Layer layer = Ground;
            if (std::regex_match(object->m_sName, kNotInNormalPass))
                layer = Hidden;
            else if (std::regex_match(object->m_sName, kSkyDome))
                layer = Dome;
            else if (std::regex_match(object->m_sName, kSkyLayers))
                layer = SkyLayer;
            if (layer == SkyLayer)
                object->m_dwZWrite = FALSE;
            s_Layers.emplace_back(object, layer);
        }
    }

    static void ShowOnly(Layer shown)
    {
        for (const auto& [object, layer] : s_Layers)
            object->m_bVisible = layer == shown;
    }

    static void TearDownTestSuite()
    {
        delete s_pScene;
        s_pScene = nullptr;
        s_pTestDevice.reset();
        s_pDevice = nullptr;
        GlobalTimerKind = GlobalTimerReal;
    }

    void SetUp() override
    {
        ASSERT_NE(s_pDevice, nullptr) << "no headless device";
        ASSERT_NE(s_pScene->FindGeomObject("Terrain01"), nullptr) << MainLog.GetText().substr(s_uLogMark);
    }

    static Frame DrawShot(const char* camera, float progress)
    {
        Camera* shot = s_pScene->FindCamera(camera);
        if (!shot)
            return {};
        s_pScene->m_pCurrentCamera = shot;
        // Held at a point of its two seconds of key frames.
        shot->StartAnimation(0, 2000, 0.0f, -1, false, false, 2000.0f * progress);
        s_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0);
        for (Layer layer : {Dome, SkyLayer, Ground}) {
            ShowOnly(layer);
            s_pDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            s_pDevice->BeginScene();
            s_pScene->Update();
            s_pDevice->EndScene();
        }
        ShowOnly(Ground);
        return s_pTestDevice->ReadBackBuffer();
    }

    // Meshes and triangles of the drawn objects whose bounds meet the camera's view (the sky's too).
    static std::pair<int, long> DrawsAndTriangles(const Camera& camera)
    {
        int draws = 0;
        long triangles = 0;
        for (const auto& [object, layer] : s_Layers) {
            if (layer == Hidden || object->m_Meshes.empty())
                continue;
            bool inside = true;
            for (const D3DXPLANE& plane : camera.m_FrustumPlanes) {
                bool anyInside = false;
                for (int corner = 0; corner < 8 && !anyInside; ++corner) {
                    D3DXVECTOR3 local((corner & 1) ? object->m_vBoundsMax.x : object->m_vBoundsMin.x,
                                      (corner & 2) ? object->m_vBoundsMax.y : object->m_vBoundsMin.y,
                                      (corner & 4) ? object->m_vBoundsMax.z : object->m_vBoundsMin.z);
                    D3DXVECTOR3 world;
                    D3DXVec3TransformCoord(&world, &local, &object->m_mWorld);
                    anyInside = D3DXPlaneDotCoord(&plane, &world) >= 0;
                }
                inside = inside && anyInside;
            }
            if (!inside)
                continue;
            for (const Mesh* mesh : object->m_Meshes) {
                ++draws;
                triangles += long(mesh->m_dwTriangleCount);
            }
        }
        return {draws, triangles};
    }

    // The mean of each 2 x 2 block: the references are kept at half size.
    static Frame Half(const Frame& frame)
    {
        Frame half;
        half.width = frame.width / 2;
        half.height = frame.height / 2;
        for (unsigned y = 0; y < half.height; ++y)
            for (unsigned x = 0; x < half.width; ++x) {
                unsigned sum[3] = {0, 0, 0};
                for (unsigned k = 0; k < 4; ++k) {
                    const uint32_t p = frame.At(2 * x + (k & 1), 2 * y + (k >> 1));
                    sum[0] += (p >> 16) & 0xFF, sum[1] += (p >> 8) & 0xFF, sum[2] += p & 0xFF;
                }
                half.pixels.push_back(0xFF000000u | (sum[0] / 4) << 16 | (sum[1] / 4) << 8 | sum[2] / 4);
            }
        return half;
    }

    static void ExpectMatchesReference(const Frame& fullFrame, const std::string& name)
    {
        ASSERT_EQ(fullFrame.width, kWidth);
        EXPECT_EQ(CheckReference(Half(fullFrame), std::string(QUELLMOOR_VALLEY_REFERENCES) + "/" + name + ".png",
                                 QUELLMOOR_VALLEY_OUTPUT, name, kChannelTolerance, kDifferingShare),
                  "");
    }

    static inline std::unique_ptr<SceneTestDevice> s_pTestDevice;
    static inline IDirect3DDevice9* s_pDevice = nullptr;
    static inline Scene* s_pScene = nullptr;
    static inline RecordingProgress s_Progress;
    static inline size_t s_uLogMark = 0;
    static inline std::vector<std::pair<GeomObject*, Layer>> s_Layers;
};

// Relative luminance of an sRGB pixel, 0..1, on the sRGB values as a painter judges them.
double Luminance(const Rgb& c) { return (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255.0; }

struct Look {
    double meanLuminance = 0;
    double blackShare = 0; // pixels at or near pure black
    double warmShare = 0; // clearly orange pixels
    double blueShadowShare = 0; // dark pixels with blue over red
};

Look Measure(const Frame& frame)
{
    Look look;
    const double count = double(frame.pixels.size());
    for (uint32_t pixel : frame.pixels) {
        const Rgb c = ToRgb(pixel);
        const double y = Luminance(c);
        look.meanLuminance += y / count;
        if (c.r + c.g + c.b <= 6)
            look.blackShare += 1 / count;
        if (c.r > 90 && c.r > c.g + 25 && c.g > c.b + 10)
            look.warmShare += 1 / count;
        if (y < 0.2 && c.b > c.r + 6)
            look.blueShadowShare += 1 / count;
    }
    return look;
}

TEST_F(ValleyRenderTest, EveryMaterialFindsAnEffectAndEveryCameraLoads)
{
    // Effects are chosen on first use: choose them all now.
    for (const auto& [name, material] : s_pScene->m_Materials) {
        material->m_Effect.SelectEffect();
        EXPECT_TRUE(material->m_Effect.m_bEffectFound) << name;
    }
    for (int g = 1; g <= 10; ++g)
        for (int c = 1; c <= 3; ++c) {
            char name[32];
            std::snprintf(name, sizeof(name), "Camera_%02d_%02d", g, c);
            EXPECT_NE(s_pScene->FindCamera(name), nullptr) << name;
        }
    const std::string log = MainLog.GetText().substr(s_uLogMark);
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;
}

// Shots of four groups, each looked at as a viewer would: a night valley.
TEST_F(ValleyRenderTest, ShotsMatchTheirReferencesAndReadAsANightValley)
{
    struct ShotCase {
        const char* camera;
        float progress;
        bool warmLightsInView;
    };
    const ShotCase shots[] = {{"Camera_01_01", 0.5f, true},  {"Camera_02_01", 0.5f, true},
                              {"Camera_04_01", 0.5f, true},  {"Camera_05_02", 0.5f, true},
                              {"Camera_08_03", 0.5f, false}, {"Camera_10_01", 0.5f, false}};
    std::printf("| shot | draws | triangles | mean luminance |\n|---|---|---|---|\n");
    for (const ShotCase& shot : shots) {
        SCOPED_TRACE(shot.camera);
        const Frame frame = DrawShot(shot.camera, shot.progress);
        ASSERT_EQ(frame.width, kWidth);
        const Look look = Measure(frame);
        const auto [draws, triangles] = DrawsAndTriangles(*s_pScene->m_pCurrentCamera);
        std::printf("| %s | %d | %ld | %.3f |\n", shot.camera, draws, triangles, look.meanLuminance);
        EXPECT_GT(look.meanLuminance, 0.04);
        EXPECT_LT(look.meanLuminance, 0.22);
        EXPECT_LT(look.blackShare, 0.01) << "crushed black";
        EXPECT_GT(look.blueShadowShare, 0.3) << "shadows should be blue";
        if (shot.warmLightsInView) {
            EXPECT_GT(look.warmShare, 0.00005) << "warm lights";
        }
        EXPECT_LT(look.warmShare, 0.05) << "warm is an accent, not the frame";
        ExpectMatchesReference(frame, shot.camera);
    }
}

// A contact sheet of all thirty shots at the start, middle or end of their
// paths (QUELLMOOR_SHEET_PROGRESS from 0 to below 1, 0.5 unless set), for looking them over
// after a change: run with --gtest_also_run_disabled_tests; the sheet is
// written to the output folder and the draws and triangles of each shot printed.
TEST_F(ValleyRenderTest, DISABLED_ContactSheetOfEveryShot)
{
    const char* progressText = std::getenv("QUELLMOOR_SHEET_PROGRESS");
    const float progress = progressText ? float(std::atof(progressText)) : 0.5f;
    constexpr unsigned kColumns = 6, kScale = 4;
    Frame sheet;
    sheet.width = kColumns * kWidth / kScale;
    sheet.height = 5 * kHeight / kScale;
    sheet.pixels.assign(size_t(sheet.width) * sheet.height, 0xFF000000u);
    std::printf("| shot | draws | triangles | mean luminance |\n|---|---|---|---|\n");
    for (int shot = 0; shot < 30; ++shot) {
        char name[32];
        std::snprintf(name, sizeof(name), "Camera_%02d_%02d", shot / 3 + 1, shot % 3 + 1);
        const Frame full = DrawShot(name, progress);
        ASSERT_EQ(full.width, kWidth) << name;
        const auto [draws, triangles] = DrawsAndTriangles(*s_pScene->m_pCurrentCamera);
        std::printf("| %s | %d | %ld | %.3f |\n", name, draws, triangles, Measure(full).meanLuminance);
        const Frame frame = Half(Half(full));
        const unsigned left = unsigned(shot % kColumns) * frame.width, top = unsigned(shot / kColumns) * frame.height;
        for (unsigned y = 0; y < frame.height; ++y)
            for (unsigned x = 0; x < frame.width; ++x)
                sheet.pixels[size_t(top + y) * sheet.width + left + x] = frame.At(x, y);
    }
    std::filesystem::create_directories(QUELLMOOR_VALLEY_OUTPUT);
    EXPECT_TRUE(WritePng(std::string(QUELLMOOR_VALLEY_OUTPUT) + "/contact-sheet.png", sheet));
}

} // namespace
