// The drawing helpers, the device-state dump and the state texts on a
// headless device: textured rectangles, the gamma ramp restored exactly,
// storage textures, projection, the dump's files and names, and the
// render-state cache test.
#include "OverlayTestDevice.h"
#include "TempFolder.h"
#include "WorkingFolder.h"

#include "Graphics/DXUtil.h"
#include "Graphics/DeviceStateDump.h"
#include "Graphics/DeviceStateTexts.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using overlaytest::Frame;

class DrawingHelpersTest : public overlaytest::OverlayDeviceTest {
protected:
    IDirect3DTexture9* SolidTexture(DWORD color, UINT levels = 1)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3D_OK,
                  m_pDevice->CreateTexture(8, 8, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
        for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
            D3DLOCKED_RECT locked;
            texture->LockRect(level, &locked, nullptr, 0);
            D3DSURFACE_DESC desc;
            texture->GetLevelDesc(level, &desc);
            for (UINT y = 0; y < desc.Height; ++y)
                for (UINT x = 0; x < desc.Width; ++x)
                    std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + x * 4, &color, 4);
            texture->UnlockRect(level);
        }
        return texture;
    }
};

TEST_F(DrawingHelpersTest, TexturedRectDrawsAndRestoresEveryCachedState)
{
    ClearTo(0xFF000000);
    IDirect3DTexture9* texture = SolidTexture(0xFF20C040);
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    const DWORD zEnable = states->GetRenderState(D3DRS_ZENABLE);
    const DWORD colorOp = states->GetTextureStageState(0, D3DTSS_COLOROP);
    const DWORD address = states->GetSamplerState(0, D3DSAMP_ADDRESSU);
    DXUtil::DrawTexturedRectAlpha(m_pDevice, RECT{20, 20, 60, 40}, texture, 255, true);
    EXPECT_EQ(states->GetRenderState(D3DRS_ZENABLE), zEnable);
    EXPECT_EQ(states->GetTextureStageState(0, D3DTSS_COLOROP), colorOp);
    EXPECT_EQ(states->GetSamplerState(0, D3DSAMP_ADDRESSU), address);
    IDirect3DBaseTexture9* bound = nullptr;
    m_pDevice->GetTexture(0, &bound);
    EXPECT_EQ(bound, texture);
    bound->Release();
    // Half transparent through the factor's alpha.
    DXUtil::DrawTexturedRectAlpha(m_pDevice, RECT{100, 20, 140, 40}, texture, 128, true);
    const Frame frame = ReadBack();
    EXPECT_EQ(frame.At(40, 30) & 0xFFFFFF, 0x20C040u);
    EXPECT_EQ(frame.At(70, 30) & 0xFFFFFF, 0u);
    EXPECT_NEAR(FirstPicture::ToRgb(frame.At(120, 30)).g, 0xC0 / 2, 3);
    m_pDevice->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(DrawingHelpersTest, DrwaRectRewritesItsVerticesOnEveryCall)
{
    IDirect3DTexture9* texture = SolidTexture(0xFFFFFFFF);
    ClearTo(0xFF000000);
    DXUtil::DrwaRect(m_pDevice, 100, 50, texture);
    ClearTo(0xFF000000);
    DXUtil::DrwaRect(m_pDevice, 30, 20, texture);
    const Frame frame = ReadBack();
    EXPECT_EQ(frame.At(10, 10) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(frame.At(60, 10) & 0xFFFFFF, 0u);
    EXPECT_EQ(frame.At(10, 30) & 0xFFFFFF, 0u);
    DXUtil::DrwaRect(nullptr, 10, 10, texture);
    m_pDevice->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(DrawingHelpersTest, GammaRampIsComputedFromTheDesktopRampAndRestoredExactly)
{
    // A desktop ramp that is not the identity, as a calibrated display has.
    D3DGAMMARAMP desktop;
    for (int i = 0; i < 256; ++i) {
        desktop.red[i] = WORD(std::min(65535, i * 300));
        desktop.green[i] = WORD(i * 257);
        desktop.blue[i] = WORD(i * 200 + 17);
    }
    m_pDevice->SetGammaRamp(0, 0, &desktop);
    DXUtil::SetGammaRamp(m_pDevice, DXUtil::GammaScale, 0.5f);
    D3DGAMMARAMP ramp;
    m_pDevice->GetGammaRamp(0, &ramp);
    EXPECT_EQ(ramp.red[1], desktop.red[1]);
    EXPECT_EQ(ramp.red[100], WORD(desktop.red[100] / 2));
    EXPECT_EQ(ramp.blue[255], WORD((255 * 200 + 17) / 2));
    DXUtil::SetGammaRamp(m_pDevice, DXUtil::GammaScale, 1.0f);
    m_pDevice->GetGammaRamp(0, &ramp);
    EXPECT_EQ(std::memcmp(&ramp, &desktop, sizeof(ramp)), 0);
    EXPECT_EQ(DXUtil::GammaPower(65535, 2.2f), 65535);
    EXPECT_EQ(DXUtil::GammaPower(0, 0.7f), 0);
    EXPECT_GT(DXUtil::GammaPower(16384, 2.2f), 16384);
}

TEST_F(DrawingHelpersTest, ProjectionOfThePointOnTheViewAxisIsTheCentre)
{
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 eye(0, -10, 0), at(0, 0, 0), up(0, 0, 1);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 4.0f / 3.0f, 1.0f, 100.0f);
    CDeviceStateManager::Instance()->SetTransform(D3DTS_VIEW, &view);
    CDeviceStateManager::Instance()->SetTransform(D3DTS_PROJECTION, &projection);
    const D3DXVECTOR3 centre = DXUtil::ProjectToScreen(D3DXVECTOR3(0, 20, 0));
    EXPECT_NEAR(centre.x, kWidth / 2.0f, 1e-3f);
    EXPECT_NEAR(centre.y, kHeight / 2.0f, 1e-3f);
    EXPECT_GT(centre.z, 0.0f);
    EXPECT_EQ(DXUtil::LoadTextureFromStorage("no such texture.png"), nullptr);
}

TEST_F(DrawingHelpersTest, TheDumpWritesItsFilesIntoASafeFolder)
{
    TempFolder folder("state-dump");
    const WorkingFolder inFolder(folder.Path());
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    states->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    states->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // 2, not 1: the state cache takes 1 for the device's start value, which is 0.
    const float two = 2.0f;
    DWORD twoBits;
    std::memcpy(&twoBits, &two, 4);
    states->SetRenderState(D3DRS_FOGSTART, twoBits);
    states->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
    IDirect3DTexture9* texture = SolidTexture(0xFF336699, 2);
    m_pDevice->SetTexture(1, texture); // stage 0 is empty: no image is written
    DumpDeviceState("..\\Objects/Rock 01:Mesh*0\\Pass<1>");
    m_pDevice->SetTexture(0, texture);
    DumpDeviceState("Textured");

    const std::filesystem::path dump = folder.Path() / "Objects" / "Rock 01_Mesh_0" / "Pass_1_";
    ASSERT_TRUE(std::filesystem::is_directory(dump)) << dump;
    std::ifstream file(dump / "RenderStates.txt");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("SrcBlend = SrcAlpha\n"), std::string::npos);
    EXPECT_NE(text.str().find("ColorWriteEnable = True\n"), std::string::npos);
    EXPECT_NE(text.str().find("FogStart = 2.000000\n"), std::string::npos);
    EXPECT_NE(text.str().find("FogDensity = 1.000000\nDepthBias = 0x00000000\nRangeFogEnable"), std::string::npos);
    std::ifstream stages(dump / "TextureStageStates.txt");
    std::stringstream stageText;
    stageText << stages.rdbuf();
    EXPECT_NE(stageText.str().find("Stage: 0\n\tColorOp = Modulate\n\tColorArg1 = \n"), std::string::npos);
    for (const char* name : {"Matrices.txt", "Material.txt", "Shaders.txt"})
        EXPECT_TRUE(std::filesystem::exists(dump / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(dump / "Texture_1_0.bmp"));
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "Textured" / "Texture_0_0.bmp"));
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "Textured" / "Texture_0_1.bmp"));
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "Textured" / "Texture_1_1.bmp"));
    m_pDevice->SetTexture(0, nullptr);
    m_pDevice->SetTexture(1, nullptr);
    texture->Release();
}

TEST(DeviceStateDumpTest, DumpFoldersNeverLeaveTheWorkingFolder)
{
    const struct {
        const char* given;
        const char* made;
    } cases[] = {{"a\\b/c", "a/b/c"},   {"..\\..\\etc", "etc"}, {"/tmp/x", "tmp/x"},
                 {"..", "DeviceState"}, {"a..b", "a_.b"},       {"x:y|z", "x_y_z"}};
    for (const auto& c : cases)
        EXPECT_EQ(MakeDumpFolder(c.given), c.made) << c.given;
}

TEST(DeviceStateTextsTest, NamesAndValueTexts)
{
    EXPECT_EQ(GetRenderStateName(D3DRS_DEPTHBIAS), "DepthBias");
    EXPECT_EQ(GetRenderStateName(D3DRS_MULTISAMPLEMASK), "MultiSampleMask");
    EXPECT_EQ(GetTextureStageStateName(D3DTSS_BUMPENVLOFFSET), "BumpEnvLOffset");
    EXPECT_EQ(GetTextureStageStateName(D3DTEXTURESTAGESTATETYPE(12)), "");
    const float half = 0.5f;
    DWORD halfBits;
    std::memcpy(&halfBits, &half, 4);
    const struct {
        DWORD state, value;
        const char* text;
    } samplers[] = {
        {1, 3, "Clamp"}, {5, 7, ""}, {8, halfBits, "0.500000"}, {9, 3, "0x00000003"}, {12, 0, "Undefined: 12"}};
    for (const auto& s : samplers)
        EXPECT_EQ(GetSamplerStateValueText(D3DSAMPLERSTATETYPE(s.state), s.value), s.text) << s.state;
    EXPECT_EQ(GetSamplerStateName(D3DSAMP_MIPFILTER), "MipFilter");
    EXPECT_EQ(GetSamplerStateName(D3DSAMPLERSTATETYPE(13)), "Undefined: 13");
    EXPECT_EQ(GetTransformStateName(D3DTRANSFORMSTATETYPE(1)), "Undefined");
    EXPECT_EQ(GetTransformStateName(D3DTS_TEXTURE3), "Texture3");
    EXPECT_EQ(GetTransformStateName(D3DTRANSFORMSTATETYPE(257)), "World1");
    EXPECT_EQ(StateValueToText(0xFFFFFFFF), "-1");
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(MatrixToText(identity).substr(0, 39), "1.000000, 0.000000, 0.000000, 0.000000\n");
}

TEST_F(DrawingHelpersTest, TheStateCacheAgreesWithTheDeviceUnderRandomChanges)
{
    const size_t mark = MainLog.GetText().size();
    TestDeviceStateCache(40, 500);
    const std::string log = MainLog.GetText().substr(mark);
    EXPECT_EQ(log.find("not equal"), std::string::npos) << log.substr(0, 2000);
}

} // namespace
