// The orbiting camera: its start, the middle of the tilt range, mouse look
// with the tilt limit and the cursor wrap, walking, distance and roll keys,
// and the saved views.
#include "ControlledCameraFixture.h"

#include "RoundControlledCamera.h"

#include <InputState.h>
#include <winuser.h>

#include <cmath>

namespace {

// The angle between the look direction and the way down to the centre.
float Tilt(const CRoundControlledCamera& camera)
{
    D3DXVECTOR3 up = camera.m_vPosition - camera.m_vCentre, look = camera.m_vLook;
    D3DXVec3Normalize(&up, &up);
    D3DXVec3Normalize(&look, &look);
    return std::acos(-D3DXVec3Dot(&up, &look));
}

class RoundControlledCameraTest : public ControlledCameraFixture {
protected:
    RoundControlledCameraTest()
        : ControlledCameraFixture("round-camera")
    {
        DInput::CursorMoved(200, 200);
    }

    CRoundControlledCamera* Make(bool keepStates = false)
    {
        return static_cast<CRoundControlledCamera*>(CRoundControlledCamera::GetInstance(keepStates));
    }
};

TEST_F(RoundControlledCameraTest, StartsAboveTheCentreLookingLevel)
{
    CRoundControlledCamera* camera = Make();
    ExpectNear(*camera->GetPosition(), D3DXVECTOR3(0, 0, 20000));
    ExpectNear(camera->GetLookDirection(), D3DXVECTOR3(0, 1, 0));
    EXPECT_NEAR(Tilt(*camera), D3DX_PI / 2, 1e-5f);
    // The view looks along the look direction with the up axis on screen up.
    D3DXVECTOR3 ahead(0, 1, 20000), inView;
    D3DXVec3TransformCoord(&inView, &ahead, &camera->m_mView);
    ExpectNear(inView, D3DXVECTOR3(0, 0, 1));
    EXPECT_FLOAT_EQ(camera->m_mLocal._43, 20000.0f);
}

TEST_F(RoundControlledCameraTest, PitchLimitsAndEyeAndLookTurnToTheMiddleOfTheRange)
{
    CRoundControlledCamera* camera = Make();
    camera->SetPitchLimits(0.5f, 1.5f);
    ExpectNear(camera->GetLookDirection(), D3DXVECTOR3(0, -0.841f, -0.540f));
    camera->SetPitchLimits(0.5235988f, 2.0943952f);
    camera->SetEyeAndLook(D3DXVECTOR3(0, 0, 20000), D3DXVECTOR3(0, 1, 0));
    ExpectNear(camera->GetLookDirection(), D3DXVECTOR3(0, 0.966f, -0.259f));
    camera->SetDistance(500);
    ExpectNear(camera->m_vPosition, D3DXVECTOR3(0, 0, 500));
}

TEST_F(RoundControlledCameraTest, TiltLimitHoldsWhileTurningGoesOn)
{
    CRoundControlledCamera* camera = Make();
    camera->SetControlFlags(false, true, true, true); // mouse look without a button, tilt limit on
    // Look at 119 degrees from straight down.
    const float tilt = 119.0f * D3DX_PI / 180.0f;
    camera->m_vLook = D3DXVECTOR3(0, std::sin(tilt), -std::cos(tilt));
    camera->ProcessInput(); // takes the cursor as the previous position
    const D3DXVECTOR3 before = camera->m_vLook;
    DInput::CursorMoved(200, 50); // dy = -150: 0.045 rad more, past 120 degrees
    camera->ProcessInput();
    ExpectNear(camera->m_vLook, before, 1e-5f);
    DInput::CursorMoved(250, 50); // a turn about the up axis is still allowed
    camera->ProcessInput();
    EXPECT_NEAR(Tilt(*camera), tilt, 1e-4f);
    EXPECT_GT(std::fabs(camera->m_vLook.x), 0.05f);
    DInput::CursorMoved(250, 300); // tilting back down is allowed
    camera->ProcessInput();
    EXPECT_LT(Tilt(*camera), tilt - 0.01f);
}

TEST_F(RoundControlledCameraTest, CursorLeavingTheBandIsWrappedWithoutAJump)
{
    CRoundControlledCamera* camera = Make();
    camera->SetControlFlags(false, true, true, false);
    DInput::CursorMoved(400, 200);
    camera->ProcessInput();
    const D3DXVECTOR3 before = camera->m_vLook;
    DInput::CursorMoved(405, 200);
    camera->ProcessInput();
    EXPECT_EQ(DInput::GetCursor().x, 200);
    // A turn of 5 counts, not of -200.
    const float turned = std::atan2(camera->m_vLook.x, camera->m_vLook.y) - std::atan2(before.x, before.y);
    EXPECT_NEAR(std::fabs(turned), 0.002f * 5, 1e-4f);
}

TEST_F(RoundControlledCameraTest, HeldButtonHidesTheCursorAndPutsItBackOnRelease)
{
    // The cursor's display count, as it stands before the look.
    const int shown = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    CRoundControlledCamera* camera = Make();
    camera->SetControlFlags(true, true, true, false);
    DInput::CursorMoved(150, 120);
    DInput::KeyDown(VK_LBUTTON);
    camera->ProcessInput();
    EXPECT_EQ(ShowCursor(TRUE), shown) << "one below while the look hides it";
    ShowCursor(FALSE);
    DInput::CursorMoved(170, 120);
    camera->ProcessInput();
    DInput::KeyUp(VK_LBUTTON);
    camera->ProcessInput();
    EXPECT_EQ(DInput::GetCursor().x, 150) << "back where the look began";
    EXPECT_EQ(ShowCursor(TRUE), shown + 1) << "shown again, once";
    ShowCursor(FALSE);
}

TEST_F(RoundControlledCameraTest, KeysWalkOverTheSphereChangeDistanceAndRoll)
{
    CRoundControlledCamera* camera = Make();
    Tap(camera, {VK_UP});
    EXPECT_NEAR(D3DXVec3Length(&camera->m_vPosition), 20000.0f, 0.5f) << "walking keeps the distance";
    EXPECT_GT(camera->m_vPosition.y, 150.0f) << "forward goes along the look direction";
    EXPECT_NEAR(Tilt(*camera), D3DX_PI / 2, 1e-3f) << "the view keeps its tilt to the new up axis";
    const float distance = D3DXVec3Length(&camera->m_vPosition);
    Tap(camera, {VK_END});
    EXPECT_NEAR(D3DXVec3Length(&camera->m_vPosition), distance + 100.0f, 0.5f);
    camera->SetControlFlags(true, true, false, false);
    Tap(camera, {VK_INSERT});
    EXPECT_NEAR(D3DXVec3Length(&camera->m_vPosition), distance + 100.0f, 0.5f) << "distance keys off";
    Tap(camera, {VK_NEXT});
    Tap(camera, {VK_NEXT});
    EXPECT_NEAR(camera->m_fRoll, 0.02f, 1e-6f);
}

TEST_F(RoundControlledCameraTest, ViewsAreSavedRestoredAndKeptInTheFile)
{
    CRoundControlledCamera* camera = Make(true);
    camera->SetEyeAndLook(D3DXVECTOR3(100, 0, 5000), D3DXVECTOR3(0, 1, 0));
    camera->m_fRoll = 0.25f;
    Tap(camera, {VK_CONTROL, '1'});
    const D3DXVECTOR3 look = camera->m_vLook;
    camera->SetEyeAndLook(D3DXVECTOR3(0, 0, 9000), D3DXVECTOR3(1, 0, 0));
    Tap(camera, {VK_SHIFT, '2'});
    Tap(camera, {'2'});
    ExpectNear(camera->m_vPosition, D3DXVECTOR3(0, 0, 9000));
    Tap(camera, {'1'});
    ExpectNear(camera->m_vPosition, D3DXVECTOR3(100, 0, 5000));
    ExpectNear(camera->m_vLook, look);
    EXPECT_FLOAT_EQ(camera->m_fRoll, 0.25f);
    CControlledCamera::DestroyInstance();
    ASSERT_EQ(std::filesystem::file_size("ControlledCameraStates.bin"), 1280u);
    CRoundControlledCamera* again = Make(true);
    ExpectNear(again->m_vPosition, D3DXVECTOR3(100, 0, 5000));
    EXPECT_FLOAT_EQ(again->m_fRoll, 0.25f);
}

TEST_F(RoundControlledCameraTest, AnExistingFreeCameraStaysTheControlledCamera)
{
    CControlledCamera* free = CControlledCamera::GetInstance(nullptr);
    EXPECT_EQ(CRoundControlledCamera::GetInstance(false), free);
}

TEST_F(RoundControlledCameraTest, ControlKeys)
{
    CRoundControlledCamera* camera = Make();
    for (int key : std::initializer_list<int>{VK_LBUTTON, VK_CONTROL, VK_CAPITAL, '5', 255, VK_NEXT, VK_DELETE, VK_LEFT,
                                              VK_INSERT})
        EXPECT_TRUE(camera->IsControlKey(key)) << key;
    for (int key : std::initializer_list<int>{VK_RBUTTON, 'W', VK_F1})
        EXPECT_FALSE(camera->IsControlKey(key)) << key;
    camera->m_bLetterKeys = true;
    EXPECT_TRUE(camera->IsControlKey('W'));
    EXPECT_FALSE(camera->IsControlKey(VK_LEFT));
}

} // namespace
