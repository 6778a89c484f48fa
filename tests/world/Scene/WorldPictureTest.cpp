// The world scene's first three shots of the generated valley, drawn headless
// on llvmpipe on the fixed-step clock (0.04 s a frame, the testing mode's
// step) through the world scene's own loading, frame update and drawing, and
// compared with the reference images in reference/ under a tolerance. Between
// the pictures only the director and the cameras step (no drawing), so a shot
// of a minute costs one frame.
//
// After an intended change of the pictures, rewrite the references with
//     QUELLMOOR_UPDATE_REFERENCES=1 ctest -R WorldPicture
// and look at them before committing. On a mismatch the frame and a
// difference image go to world-picture-output/ of the build folder.
#include "D3D9TestDevice.h"
#include "FixtureValley.h"
#include "ImageCompare.h"
#include "SceneTestSupport.h"
#include "TempFolder.h"

#include "Graphics/BufferManager.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/EffectManager.h"
#include "Scene/Camera.h"
#include "Scene/Quellmoor.h"
#include "Utils/GlobalTimer.h"
#include "Utils/DiskStorage.h"
#include "Utils/Log.h"
#include "Utils/MainStorage.h"

#include <cstdlib>
#include <set>
#include <string>

namespace {

using namespace FirstPicture;

constexpr UINT kWidth = 640, kHeight = 360;
constexpr float kStep = 0.04f;
constexpr int kChannelTolerance = 24;
constexpr double kDifferingShare = 0.02;

class WorldPictureTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        GlobalTimerKind = GlobalTimerFixedStep;
        GetGlobalTimer()->SetSpeed(kStep);
        GetGlobalTimer()->SetTime(0);
        m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(m_pD3D, nullptr);
        D3DPRESENT_PARAMETERS params = d3d9test::WindowedParams(kWidth, kHeight);
        ASSERT_EQ(
            m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &m_pDevice),
            D3D_OK);
        CDeviceStateManager::Instance()->SetDevice(m_pDevice);
        srand(1);
    }
    void TearDown() override
    {
        EffectManager::DeleteInstance();
        CVertexBufferManager::DeleteInstance();
        CIndexBufferManager::DeleteInstance();
        CDeviceStateManager::Instance()->SetDevice(nullptr);
        if (m_pDevice)
            m_pDevice->Release();
        if (m_pD3D)
            m_pD3D->Release();
        Scene::Materials = {};
        GlobalTimerKind = GlobalTimerReal;
    }

    static Frame Draw(CQuellmoor& world)
    {
        IDirect3DDevice9* device = world.m_pd3dDevice;
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, world.m_ClearColor, 1.0f, 0);
        device->BeginScene();
        world.RenderScene();
        device->EndScene();
        IDirect3DSurface9* target = nullptr;
        Frame frame;
        if (SUCCEEDED(device->GetRenderTarget(0, &target))) {
            frame = ReadSurface(device, target);
            target->Release();
        }
        return frame;
    }

    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
};

TEST_F(WorldPictureTest, TheFirstThreeShotsOfTheValley)
{
    // The generated valley comes with the renderer's resources; without it the
    // fixture valley stands in, with references of its own.
    Storage::CMainStorage* storage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* valley = storage->Open("Quellmoor.SSS");
    const bool generated = valley != nullptr;
    if (valley)
        storage->Close(valley);
    TempFolder folder("world-picture");
    Storage::CDiskStorage fixture(folder.WindowsPath());
    if (!generated) {
        folder.Write("Quellmoor.SSS", FixtureValley::Pack());
        folder.Write("CameraGroups.txt", FixtureValley::kCameraGroups);
        storage->Mount(&fixture, true);
    }
    const std::string prefix = generated ? "valley-shot-" : "fixture-shot-";

    CQuellmoor world("/TESTINGMODE=3,10,5");
    world.m_pd3dDevice = m_pDevice;
    world.m_pStateManager = CDeviceStateManager::Instance();
    world.m_fAspectRatio = float(kWidth) / float(kHeight);
    ASSERT_TRUE(world.m_Tuning.LoadControlFile());
    world.LoadScene();
    ASSERT_NE(world.m_pMainScene, nullptr);
    ASSERT_FALSE(world.m_CameraControl.m_Sequence.empty()) << "the valley has no shots";

    std::set<int> groups;
    for (int shot = 1; shot <= 3; ++shot) {
        // To the middle of the next shot, the director and the cameras stepping alone.
        const unsigned count = world.m_CameraControl.m_nShotCount;
        while (world.m_CameraControl.m_nShotCount == count) {
            GetGlobalTimer()->Update();
            world.UpdateFrame();
            world.UpdateCamera();
        }
        const float half = world.m_CameraControl.m_fShotDuration / 2;
        for (float t = 0; t < half; t += kStep) {
            GetGlobalTimer()->Update();
            world.UpdateFrame();
            world.UpdateCamera();
        }
        ASSERT_NE(world.m_CameraControl.m_pCurrent, nullptr);
        const int group = world.m_CameraControl.m_pCurrent->nGroup;
        groups.insert(group);
        GetGlobalTimer()->Update();
        world.UpdateFrame();
        const Frame frame = Draw(world);
        ASSERT_EQ(frame.width, kWidth);
        const std::string name = prefix + std::to_string(shot);
        EXPECT_EQ(CheckReference(frame, std::string(QUELLMOOR_WORLD_PICTURE_REFERENCES) + "/" + name + ".png",
                                 QUELLMOOR_WORLD_PICTURE_OUTPUT, name, kChannelTolerance, kDifferingShare),
                  "");
        // A night picture: dark on the whole, never a blank frame.
        double luminance = 0;
        std::set<uint32_t> colours;
        for (uint32_t pixel : frame.pixels) {
            const Rgb c = ToRgb(pixel);
            luminance += (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255.0;
            colours.insert(pixel & 0xF0F0F0);
        }
        luminance /= double(frame.pixels.size());
        EXPECT_LT(luminance, 0.35) << "shot " << shot << " of group " << group;
        EXPECT_GT(colours.size(), 20u) << "shot " << shot << " of group " << group;
    }
    // Three shots, three groups: exclusions keep the same group from following itself.
    EXPECT_EQ(groups.size(), 3u);
    world.ReleaseScene();
    if (!generated)
        storage->Unmount(&fixture);
}

} // namespace
