// The free camera driven through the input layer without a window: key and
// mouse steps, Caps Lock's slow mode, the wheel, the pitch limit, the window
// test, the saved views and their file, and the input timer.
#include "ControlledCameraFixture.h"

#include "Scene/ControlledCamera.h"
#include "Scene/StepTimer.h"
#include "Utils/Log.h"

#include <InputState.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

HWND TestWindow() { return reinterpret_cast<HWND>(0x1234); }

D3DXVECTOR3 Ahead(const D3DXMATRIX& rotation)
{
    D3DXVECTOR3 z(0, 0, 1), f;
    return *D3DXVec3TransformCoord(&f, &z, &rotation);
}

class ControlledCameraTest : public ControlledCameraFixture {
protected:
    ControlledCameraTest()
        : ControlledCameraFixture("controlled-camera")
    {
        DInput::SetWindowRect(TestWindow(), RECT{100, 100, 900, 700});
        DInput::CursorMoved(400, 300);
    }

    CControlledCamera* Make(Camera* from = nullptr)
    {
        CControlledCamera* camera = CControlledCamera::GetInstance(from);
        camera->SetWindow(TestWindow());
        // Start from a known place and speed.
        camera->m_vPosition = D3DXVECTOR3(0, 0, 0);
        camera->m_fMoveSpeed = 10.0f;
        return camera;
    }
};

TEST_F(ControlledCameraTest, StartsAsTheFreeCameraOfTheScene)
{
    CControlledCamera* camera = CControlledCamera::GetInstance(nullptr);
    EXPECT_EQ(camera->m_sName, "ControlledCamera");
    EXPECT_EQ(CControlledCamera::GetInstance(nullptr), camera) << "one instance";
    EXPECT_FLOAT_EQ(camera->m_fFOV, 1.0471976f);
    EXPECT_FLOAT_EQ(camera->m_fNear, 100.0f);
    EXPECT_FLOAT_EQ(camera->m_fFar, 260000.0f);
    EXPECT_FLOAT_EQ(camera->m_fMoveSpeed, 40.0f);
    D3DXMATRIX expected;
    D3DXMatrixPerspectiveFovLH(&expected, 1.0471976f, 4.0f / 3.0f, 100.0f, 260000.0f);
    ExpectMatrixNear(camera->m_mProjection, expected, 1e-3f);
}

TEST_F(ControlledCameraTest, KeysMoveBySpeedAndCapsLockSlowsEveryStep)
{
    CControlledCamera* camera = Make();
    struct Case {
        int key;
        D3DXVECTOR3 step; // y-up frame, identity rotation looks along +z
    };
    const Case cases[] = {
        {VK_UP, {0, 0, 10}},    {VK_DOWN, {0, 0, -10}}, {VK_LEFT, {-10, 0, 0}},
        {VK_RIGHT, {10, 0, 0}}, {VK_END, {0, 10, 0}},   {VK_INSERT, {0, -10, 0}},
    };
    for (bool slow : {false, true}) {
        DInput::SetToggled(VK_CAPITAL, slow);
        for (const Case& c : cases) {
            camera->m_vPosition = D3DXVECTOR3(0, 0, 0);
            Tap(camera, {c.key});
            ExpectNear(camera->m_vPosition, c.step * (slow ? 0.2f : 1.0f));
        }
    }
    // The letter keys only count when the camera is set to them.
    DInput::SetToggled(VK_CAPITAL, false);
    camera->m_vPosition = D3DXVECTOR3(0, 0, 0);
    Tap(camera, {'W'});
    ExpectNear(camera->m_vPosition, D3DXVECTOR3(0, 0, 0));
    camera->m_bLetterKeys = true;
    Tap(camera, {'W'});
    ExpectNear(camera->m_vPosition, D3DXVECTOR3(0, 0, 10));
}

TEST_F(ControlledCameraTest, WheelMovesAlongTheViewWhateverTheKeys)
{
    CControlledCamera* camera = Make();
    camera->m_bLetterKeys = true;
    camera->ProcessInput(); // takes the mouse totals as they are
    DInput::MouseWheel(120);
    Tap(camera, {'W'});
    ExpectNear(camera->m_vPosition, D3DXVECTOR3(0, 0, 10 * 120 * 0.05f));
}

TEST_F(ControlledCameraTest, LeftButtonTurnsAndHoldsTheCursor)
{
    CControlledCamera* camera = Make();
    camera->ProcessInput();
    DInput::KeyDown(VK_LBUTTON);
    DInput::MouseMotion(100, 0);
    DInput::CursorMoved(450, 320);
    camera->ProcessInput();
    const D3DXVECTOR3 f = Ahead(camera->m_mRotation);
    EXPECT_NEAR(std::atan2(f.x, f.z), 0.2f, 1e-4f) << "yaw of 100 counts * 0.002";
    EXPECT_TRUE(camera->m_bCursorHeld);
    DInput::CursorMoved(500, 350);
    camera->ProcessInput();
    EXPECT_EQ(DInput::GetCursor().x, 450) << "the cursor is put back where the turn began";
    DInput::KeyUp(VK_LBUTTON);
    camera->ProcessInput();
    EXPECT_FALSE(camera->m_bCursorHeld);
    ExpectNear(camera->m_vPosition, D3DXVECTOR3(0, 0, 0));
}

TEST_F(ControlledCameraTest, PitchStopsShortOfStraightUpWhileYawGoesOn)
{
    CControlledCamera* camera = Make();
    // Forward within 0.005 rad of straight up (+y in the camera's frame).
    D3DXMatrixRotationX(&camera->m_mRotation, -(D3DX_PI / 2 - 0.005f));
    const D3DXMATRIX before = camera->m_mRotation;
    camera->ProcessInput();
    DInput::KeyDown(VK_LBUTTON);
    DInput::MouseMotion(0, -10);
    camera->ProcessInput();
    ExpectMatrixNear(camera->m_mRotation, before);
    DInput::MouseMotion(50, -10);
    camera->ProcessInput();
    const D3DXVECTOR3 f = Ahead(camera->m_mRotation);
    EXPECT_NEAR(std::acos(f.y), 0.005f, 1e-3f) << "the tilt is unchanged";
    DInput::KeyUp(VK_LBUTTON);
}

TEST_F(ControlledCameraTest, RightButtonPansAcrossTheView)
{
    CControlledCamera* camera = Make();
    camera->ProcessInput();
    DInput::KeyDown(VK_RBUTTON);
    DInput::MouseMotion(2, 0);
    camera->ProcessInput();
    DInput::KeyUp(VK_RBUTTON);
    ExpectNear(camera->m_vPosition, D3DXVECTOR3(10 * 2 * 0.3f, 0, 0));
}

TEST_F(ControlledCameraTest, InputOutsideTheWindowOrWithoutOneIsIgnored)
{
    CControlledCamera* camera = Make();
    DInput::CursorMoved(901, 300);
    DInput::MouseWheel(240);
    Tap(camera, {VK_UP});
    ExpectNear(camera->m_vPosition, D3DXVECTOR3(0, 0, 0));
    DInput::CursorMoved(900, 700); // the edges count as inside
    Tap(camera, {VK_UP});
    {
        SCOPED_TRACE("the wheel seen outside is not replayed");
        ExpectNear(camera->m_vPosition, D3DXVECTOR3(0, 0, 10));
    }

    const size_t mark = MainLog.GetText().size();
    camera->SetWindow(nullptr);
    Tap(camera, {VK_UP});
    Tap(camera, {VK_UP});
    ExpectNear(camera->m_vPosition, D3DXVECTOR3(0, 0, 10));
    const std::string log = MainLog.GetText().substr(mark);
    EXPECT_NE(log.find("the controlled camera has no window"), std::string::npos);
}

TEST_F(ControlledCameraTest, DigitKeysSaveClearAndRestoreViews)
{
    CControlledCamera* camera = Make();
    camera->m_vPosition = D3DXVECTOR3(1, 2, 3);
    D3DXMatrixRotationY(&camera->m_mRotation, 0.5f);
    Tap(camera, {VK_CONTROL, '3'});
    EXPECT_EQ(camera->m_States[3].valid, 1);
    camera->m_vPosition = D3DXVECTOR3(9, 9, 9);
    D3DXMatrixIdentity(&camera->m_mRotation);
    camera->m_fFOV = 0.3f;
    camera->UpdateProjection();
    Tap(camera, {'3'});
    ExpectNear(camera->m_vPosition, D3DXVECTOR3(1, 2, 3));
    D3DXMATRIX turned;
    ExpectMatrixNear(camera->m_mRotation, *D3DXMatrixRotationY(&turned, 0.5f));
    EXPECT_FLOAT_EQ(camera->m_fFOV, 1.0471976f);
    D3DXMATRIX expected;
    D3DXMatrixPerspectiveFovLH(&expected, 1.0471976f, 4.0f / 3.0f, camera->m_fNear, camera->m_fFar);
    {
        SCOPED_TRACE("the restored field of view reaches the projection");
        ExpectMatrixNear(camera->m_mProjection, expected, 1e-3f);
    }

    Tap(camera, {VK_SHIFT, '3'});
    EXPECT_EQ(camera->m_States[3].valid, 0);
    camera->m_vPosition = D3DXVECTOR3(5, 5, 5);
    Tap(camera, {'3'});
    ExpectNear(camera->m_vPosition, D3DXVECTOR3(5, 5, 5));
}

TEST_F(ControlledCameraTest, ViewsSurviveInTheStatesFile)
{
    CControlledCamera* camera = Make();
    camera->m_vPosition = D3DXVECTOR3(4, 5, 6);
    D3DXMatrixRotationY(&camera->m_mRotation, 1.0f);
    camera->m_fFOV = 0.9f;
    Tap(camera, {VK_CONTROL, '1'});
    CControlledCamera::DestroyInstance();
    ASSERT_EQ(std::filesystem::file_size("ControlledCameraStates.bin"), 1280u);
    EXPECT_FALSE(std::filesystem::exists("ControlledCameraStates.bin.tmp"));
    const std::string bytes = ReadFile("ControlledCameraStates.bin");
    EXPECT_EQ(bytes[128 + 108], 1);
    float x;
    std::memcpy(&x, &bytes[128], 4);
    EXPECT_EQ(x, 4.0f);

    CControlledCamera* again = CControlledCamera::GetInstance(nullptr);
    ExpectNear(again->m_vPosition, D3DXVECTOR3(4, 5, 6));
    EXPECT_FLOAT_EQ(again->m_fMoveSpeed, 70000.0f * 0.0025f);
    EXPECT_FLOAT_EQ(again->m_fFOV, 0.9f);
    D3DXMATRIX expected;
    D3DXMatrixPerspectiveFovLH(&expected, 0.9f, 4.0f / 3.0f, again->m_fNear, again->m_fFar);
    ExpectMatrixNear(again->m_mProjection, expected, 1e-3f);
}

TEST_F(ControlledCameraTest, ShortOrDamagedStatesFilesAreLoggedAndIgnored)
{
    ControlledCameraState good{};
    good.valid = 1;
    good.position[0] = 7;
    good.fov = 0.5f;
    std::string valid(1280, '\0');
    std::memcpy(&valid[128], &good, 128);
    std::string badFlag = valid;
    badFlag[128 + 108] = 9;
    std::string notANumber = valid;
    const float nan = std::nanf("");
    std::memcpy(&notANumber[128 + 4], &nan, 4);
    const std::pair<std::string, std::string> cases[] = {
        {valid.substr(0, 700), "is not 1280 bytes long"},
        {valid + "x", "is not 1280 bytes long"},
        {badFlag, "is damaged"},
        {notANumber, "is damaged"},
    };
    for (const auto& [bytes, message] : cases) {
        m_Folder.Write("ControlledCameraStates.bin", bytes);
        const size_t mark = MainLog.GetText().size();
        CControlledCamera* camera = CControlledCamera::GetInstance(nullptr);
        EXPECT_NE(MainLog.GetText().find(message, mark), std::string::npos) << message;
        EXPECT_EQ(camera->m_States[1].valid, 0);
        EXPECT_FLOAT_EQ(camera->m_vPosition.x, 0.0f);
        camera->m_bKeepStates = false;
        CControlledCamera::DestroyInstance();
    }
    m_Folder.Write("ControlledCameraStates.bin", valid);
    EXPECT_FLOAT_EQ(CControlledCamera::GetInstance(nullptr)->m_vPosition.x, 7.0f);
}

TEST_F(ControlledCameraTest, StartsFromTheSceneCameraItReplaces)
{
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1.5f, 5.0f, 2000.0f);
    ScenePack::Camera pack;
    PackWriter::SetMatrix(pack.mutable_projectionmatrix(), projection);
    *pack.mutable_object() = MakeProperties("Camera01", {{0, Translation(10, 20, 30)}});
    Camera scene(pack);
    scene.UpdateTransform(Identity());
    CControlledCamera* camera = CControlledCamera::GetInstance(&scene);
    ExpectNear(camera->m_vPosition, D3DXVECTOR3(10, 30, 20));
    EXPECT_NEAR(camera->m_fNear, 5.0f, 1e-3f);
    EXPECT_NEAR(camera->m_fFar, 2000.0f, 1.0f);
    EXPECT_NEAR(camera->m_fMoveSpeed, 10.0f, 0.01f);
    ExpectMatrixNear(camera->m_mProjection, scene.m_mProjection);
    float yaw, pitch;
    camera->GetAngles(&yaw, &pitch);
    EXPECT_NEAR(yaw, D3DX_PI / 2, 1e-5f);
    EXPECT_NEAR(pitch, 0.0f, 1e-5f);
    camera->UpdateViewMatrix();
    EXPECT_FLOAT_EQ(camera->m_mWorld._42, 20.0f) << "the scene sees the camera at its scene position";
}

TEST_F(ControlledCameraTest, InputTimerStepsTheCameraAndStopsWithIt)
{
    const size_t timers = CStepTimer::Count();
    CControlledCamera* camera = Make();
    EXPECT_EQ(CStepTimer::Count(), timers + 1);
    DInput::KeyDown(VK_UP);
    CStepTimer::RunDue(1000); // starts counting
    CStepTimer::RunDue(1010);
    EXPECT_FLOAT_EQ(camera->m_vPosition.z, 0.0f);
    CStepTimer::RunDue(1020);
    EXPECT_FLOAT_EQ(camera->m_vPosition.z, 10.0f);
    DInput::KeyUp(VK_UP);
    CControlledCamera::DestroyInstance();
    EXPECT_EQ(CStepTimer::Count(), timers);
    CStepTimer::RunDue(2000); // nothing left to call
}

TEST_F(ControlledCameraTest, ControlKeys)
{
    CControlledCamera* camera = Make();
    for (int key : std::initializer_list<int>{VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_SHIFT, VK_CONTROL, VK_CAPITAL, '0',
                                              '9', 255, VK_END, VK_LEFT, VK_DOWN, VK_INSERT})
        EXPECT_TRUE(camera->IsControlKey(key)) << key;
    for (int key : std::initializer_list<int>{'W', 'A', VK_F1, VK_ESCAPE, VK_DELETE})
        EXPECT_FALSE(camera->IsControlKey(key)) << key;
    camera->m_bLetterKeys = true;
    EXPECT_TRUE(camera->IsControlKey('W'));
}

} // namespace
