// The rotor shadow projected headless onto its catcher: the hub's shadow
// where the projector's axis meets the ground, the frame untouched beyond
// the projected square, the blades turning between two frames, and the
// receiver's lights left as they were.
#include "LakeScene.h"

#include "ProjectionShadow.h"
#include "ProjectionShadowSetup.h"
#include "Scene/Light.h"

#include <cmath>

namespace {
using namespace laketest;

constexpr UINT kWidth = 256, kHeight = 192;
constexpr D3DCOLOR kFrame = 0xFFC0C0C0;
const D3DXVECTOR3 kAxisPoint(45, 5, 0.5f);

class ProjectionShadowTest : public LakeDeviceTest {
protected:
    ProjectionShadowTest()
        : LakeDeviceTest(kWidth, kHeight)
    {
    }

    void ReleaseWorld() override
    {
        m_pFirst.reset();
        m_pSecond.reset();
    }

    void SetUpShadows(const std::string& tuningText)
    {
        ASSERT_TRUE(m_Tuning.LoadFromText(tuningText + "\n"));
        ScenePack::Scene pack = LakePack({});
        D3DXMATRIX projection;
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 3, 4.0f / 3, 0.5f, 500);
        auto* viewer = PackWriter::AddCamera(pack, "Camera_view", projection);
        PackWriter::AddMatrixFrame(*viewer->mutable_object(), 0, LookAtPlacement({45, -22, 24}, kAxisPoint));
        auto* lamp = PackWriter::AddLight(pack, "Lamp", ScenePack::Light::DIRECTIONAL, D3DXCOLOR(1, 1, 1, 1),
                                          D3DXCOLOR(0, 0, 0, 1), D3DXCOLOR(0, 0, 0, 1));
        D3DXMATRIX identity;
        PackWriter::AddMatrixFrame(*lamp->mutable_object(), 0, *D3DXMatrixIdentity(&identity));
        LoadScene(pack);
        m_pScene->m_pCurrentCamera = m_pScene->FindCamera("Camera_view");
        CProjectionShadowSetup::SetupProjectionShadows(*m_pScene, m_Tuning, m_pFirst, m_pSecond);
    }

    std::vector<DWORD> DrawFrame()
    {
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kFrame, 1, 0);
        m_pDevice->BeginScene();
        m_pScene->Update();
        Camera* camera = m_pScene->m_pCurrentCamera;
        for (CProjectionShadow* shadow : {m_pSecond.get(), m_pFirst.get()})
            if (shadow->m_bActive) {
                shadow->m_pViewerCamera = camera;
                shadow->Update();
            }
        for (CProjectionShadow* shadow : {m_pSecond.get(), m_pFirst.get()})
            shadow->Render(camera);
        m_pDevice->EndScene();
        return ReadTarget();
    }

    DWORD At(const std::vector<DWORD>& pixels, const D3DXVECTOR3& point)
    {
        int x = 0, y = 0;
        EXPECT_TRUE(ScreenOf(point, &x, &y));
        return Pixel(pixels, x, y);
    }

    // Which of 48 points on a ring about the axis point lie in shadow.
    std::vector<bool> Ring(const std::vector<DWORD>& pixels, float radius)
    {
        std::vector<bool> dark;
        for (int i = 0; i < 48; ++i) {
            const float angle = i * 2 * D3DX_PI / 48;
            const D3DXVECTOR3 point = kAxisPoint + D3DXVECTOR3(std::cos(angle), std::sin(angle), 0) * radius;
            dark.push_back(Red(At(pixels, point)) < 0xC0 * 0.8f);
        }
        return dark;
    }

    TuningControl m_Tuning;
    std::unique_ptr<CProjectionShadow> m_pFirst, m_pSecond;
};

const char* kShadowTuning = "ProjShadows.Mill01.ProjWidth 15.3\nProjShadows.Mill01.ProjHeight 15.3\n"
                            "ProjShadows.Mill01.RotSpeed 90";

TEST_F(ProjectionShadowTest, HubShadowFallsWhereTheProjectorsAxisMeetsTheGround)
{
    SetUpShadows(kShadowTuning);
    ASSERT_TRUE(m_pFirst->m_bActive);
    EXPECT_FALSE(m_pSecond->m_bActive);
    ASSERT_NE(m_pFirst->m_pProjectionTexture, nullptr) << NewLog();
    const std::vector<DWORD> pixels = DrawFrame();
    Save("rotor-shadow-1.png", pixels);
    // The hub is drawn at 0.35 of white: the frame times that.
    const DWORD hub = At(pixels, kAxisPoint);
    EXPECT_NEAR(Red(hub), 0xC0 * 0.35f, 12) << std::hex << hub;
    // Beyond the projected square the white border leaves the frame as it was.
    EXPECT_EQ(At(pixels, kAxisPoint + D3DXVECTOR3(12, 12, 0)) & 0xFFFFFF, kFrame & 0xFFFFFF);
    EXPECT_EQ(At(pixels, kAxisPoint + D3DXVECTOR3(-12, -12, 0)) & 0xFFFFFF, kFrame & 0xFFFFFF);
    // The catcher is drawn by the shadow alone.
    const GeomObject* catcher = m_pScene->FindGeomObject("Mill_01_shadow_catcher");
    EXPECT_EQ(std::count(m_pScene->m_RenderQueue.begin(), m_pScene->m_RenderQueue.end(),
                         const_cast<GeomObject*>(catcher)->GetPart(0)),
              0);
}

TEST_F(ProjectionShadowTest, BladesTurnBetweenTwoFrames)
{
    SetUpShadows(kShadowTuning);
    const std::vector<DWORD> before = DrawFrame();
    const std::vector<bool> first = Ring(before, 4);
    GetGlobalTimer()->SetTime(0.5f); // 45 degrees on
    const std::vector<DWORD> after = DrawFrame();
    const std::vector<bool> second = Ring(after, 4);
    Save("rotor-shadow-1.png", before);
    Save("rotor-shadow-2.png", after);
    EXPECT_GT(std::count(first.begin(), first.end(), true), 4);
    EXPECT_GT(std::count(first.begin(), first.end(), false), 4);
    EXPECT_NE(first, second);
    // A quarter turn brings the four blades back where they were.
    GetGlobalTimer()->SetTime(1.0f);
    EXPECT_EQ(Ring(DrawFrame(), 4), first);
}

TEST_F(ProjectionShadowTest, ReceiverLightsAreLeftAsTheyWereAndListedOnce)
{
    SetUpShadows(kShadowTuning);
    DrawFrame();
    Light* lamp = static_cast<Light*>(m_pScene->FindObject("Lamp", Object::TYPE_LIGHT));
    ASSERT_NE(lamp, nullptr);
    GeomObject* catcher = m_pScene->FindGeomObject("Mill_01_shadow_catcher");
    ASSERT_TRUE(m_pFirst->Validate());
    EXPECT_EQ(std::count(catcher->m_ExcludingLights.begin(), catcher->m_ExcludingLights.end(), lamp), 1);

    CDeviceStateManager* states = CDeviceStateManager::Instance();
    ASSERT_GE(lamp->m_nIndex, 0);
    states->LightEnable(DWORD(lamp->m_nIndex), FALSE);
    m_pDevice->BeginScene();
    m_pFirst->Update();
    m_pFirst->Render(m_pScene->m_pCurrentCamera);
    m_pDevice->EndScene();
    EXPECT_FALSE(states->IsLightEnabled(DWORD(lamp->m_nIndex)));
    EXPECT_TRUE(lamp->m_bEnabled);
    EXPECT_TRUE(catcher->m_bAmbientOverride);
}

TEST_F(ProjectionShadowTest, MissingSecondProjectorIsLoggedAndTheFirstStillDraws)
{
    SetUpShadows(kShadowTuning);
    const std::string log = NewLog();
    EXPECT_NE(log.find("ERROR: Trying to add NULL as camera for projection shadows"), std::string::npos);
    EXPECT_NE(log.find("Error while validating shadows. One or more shadows are not active. \n"), std::string::npos);
    EXPECT_EQ(log.find("Error while validating", log.find("Error while validating") + 1), std::string::npos);
    EXPECT_TRUE(m_pFirst->m_bActive);
    EXPECT_NEAR(m_pFirst->m_fRotationSpeed, 90 * 0.017453294f, 1e-6f);
    EXPECT_FLOAT_EQ(m_pSecond->m_fProjectionWidth, 15.3f);
}
} // namespace
