// Reference pictures of the lake from two cameras at the lowest and the
// highest graphics quality (water quality mode 1: pictures of the back
// buffer's size; mode 2: the tuning file's 1024 x 1024 pictures), with the
// generated ripples, sky cube and the tuning file's water values. Run with
// QUELLMOOR_UPDATE_REFERENCES=1 to write them again.
#include "ImageCompare.h"
#include "LakeScene.h"

#include "ShallowWater.h"
#include "Utils/TuningControl/TuningControl.h"
#include "WaterSetup.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {
using namespace laketest;

constexpr UINT kWidth = 320, kHeight = 240;
constexpr int kChannelTolerance = 10;
constexpr double kDifferingShare = 0.01;

struct View {
    const char* name;
    D3DXVECTOR3 eye, target;
};
const View kViews[] = {{"shore", {0, -24, 9}, {0, 4, 0}}, {"low", {14, -12, 2.5f}, {-2, 12, 0}}};

class LakeReferenceTest : public LakeDeviceTest {
protected:
    LakeReferenceTest()
        : LakeDeviceTest(kWidth, kHeight)
    {
    }

    void ReleaseWorld() override
    {
        m_pWater.reset();
        m_pSetup.reset();
        if (m_pEnvironment)
            m_pEnvironment->Release();
        m_pEnvironment = nullptr;
    }

    void SetUpLake(const View& view, int mode)
    {
        std::ifstream file(std::string(std::getenv("QUELLMOOR_SOURCE_DIR")) + "/resources/Tuning/TuningControl.txt");
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(m_Tuning.LoadFromText(text));
        WriteFile("AbovewaterObjects.txt", "RedBox\nBoat01\n");
        LakeOptions options;
        options.ripples = std::string(QUELLMOOR_WATER_MAPS) + "/Water_ripples.png";
        options.eye = view.eye;
        options.target = view.target;
        LoadScene(LakePack(options));
        std::ifstream cube(std::string(QUELLMOOR_WATER_MAPS) + "/Environment.dds", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(cube)), std::istreambuf_iterator<char>());
        ASSERT_EQ(D3D_OK,
                  D3DXCreateCubeTextureFromFileInMemory(m_pDevice, bytes.data(), UINT(bytes.size()), &m_pEnvironment));
        m_pWater = std::make_unique<ShallowWater>();
        m_pSetup = std::make_unique<CWaterSetup>();
        ASSERT_TRUE(m_pSetup->SetupWater(*m_pScene, *m_pWater, m_Tuning, m_pEnvironment, nullptr, mode));
    }

    FirstPicture::Frame DrawFrame()
    {
        GetGlobalTimer()->Update();
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF0A1020, 1, 0);
        m_pDevice->BeginScene();
        Camera* camera = m_pScene->m_pCurrentCamera;
        camera->Apply();
        m_pWater->RenderTextures(camera);
        m_pScene->Update();
        m_pWater->Render();
        m_pDevice->EndScene();
        IDirect3DSurface9* target = nullptr;
        m_pDevice->GetRenderTarget(0, &target);
        FirstPicture::Frame frame = FirstPicture::ReadSurface(m_pDevice, target);
        target->Release();
        return frame;
    }

    static void ExpectMatchesReference(const FirstPicture::Frame& frame, const std::string& name)
    {
        const std::string reference = std::string(QUELLMOOR_WATER_REFERENCES) + "/" + name + ".png";
        const char* update = std::getenv("QUELLMOOR_UPDATE_REFERENCES");
        if (update && std::string(update) == "1") {
            ASSERT_TRUE(FirstPicture::WritePng(reference, frame)) << reference;
            return;
        }
        FirstPicture::Frame expected;
        const bool found = FirstPicture::ReadPng(reference, &expected);
        const FirstPicture::Difference difference =
            found ? FirstPicture::Compare(frame, expected, kChannelTolerance) : FirstPicture::Difference{};
        if (found && difference.sameSize && difference.differingShare <= kDifferingShare)
            return;
        std::filesystem::create_directories(QUELLMOOR_WATER_OUTPUT);
        const std::string actual = std::string(QUELLMOOR_WATER_OUTPUT) + "/" + name + ".png";
        FirstPicture::WritePng(actual, frame);
        ADD_FAILURE() << name << " does not match " << reference << " (" << difference.differingShare * 100
                      << "% differ, largest " << difference.largest << "); the frame is in " << actual;
    }

    TuningControl m_Tuning;
    IDirect3DCubeTexture9* m_pEnvironment = nullptr;
    std::unique_ptr<CWaterSetup> m_pSetup;
    std::unique_ptr<ShallowWater> m_pWater;
};

TEST_F(LakeReferenceTest, LakeFromTwoCamerasAtLowAndHighQuality)
{
    for (const View& view : kViews)
        for (const auto& [quality, mode] : {std::pair{0, 1}, std::pair{3, 2}}) {
            SCOPED_TRACE(view.name);
            ReleaseWorld();
            m_pScene.reset();
            SetUpLake(view, mode);
            DrawFrame();
            std::ostringstream name;
            name << "lake-" << view.name << "-quality" << quality;
            ExpectMatchesReference(DrawFrame(), name.str());
        }
}
} // namespace
