// Cameras: the projection read back from the pack, the reference aspect rule,
// the view from the world transform or a target, reflections, the six frustum
// planes, the y/z swap and the field-of-view zoom.
#include "SceneTestSupport.h"

#include "FakeDeviceState.h"

#include "Scene/Camera.h"
#include "Scene/SimpleCamera.h"
#include "Utils/Log.h"

#include <cmath>

namespace {

ScenePack::Camera MakePackCamera(const D3DXMATRIX& projection, const D3DXMATRIX& placement = Identity())
{
    ScenePack::Camera pack;
    PackWriter::SetMatrix(pack.mutable_projectionmatrix(), projection);
    *pack.mutable_object() = MakeProperties("Camera01", {{0, placement}});
    return pack;
}

D3DXMATRIX Perspective(float fov, float aspect, float zn, float zf)
{
    D3DXMATRIX m;
    return *D3DXMatrixPerspectiveFovLH(&m, fov, aspect, zn, zf);
}

// At (0, -10, 0), looking along +y with z up: the pack's cameras look along their local -z.
D3DXMATRIX LookingNorth()
{
    D3DXMATRIX turn;
    D3DXMatrixRotationX(&turn, D3DX_PI / 2);
    return turn * Translation(0, -10, 0);
}

D3DXVECTOR3 Through(const D3DXMATRIX& m, const D3DXVECTOR3& p)
{
    D3DXVECTOR3 out;
    return *D3DXVec3TransformCoord(&out, &p, &m);
}

class CameraTest : public testing::Test {
protected:
    void SetUp() override { SetSceneDeviceState(&m_Device); }
    void TearDown() override
    {
        SetSceneDeviceState(nullptr);
        Camera::ReferenceAspect = 16.0f / 9.0f;
        Camera::CurrentCamera = nullptr;
    }

    static std::unique_ptr<Camera> Placed(const D3DXMATRIX& projection, const D3DXMATRIX& placement)
    {
        auto camera = std::make_unique<Camera>(MakePackCamera(projection, placement));
        camera->UpdateTransform(Identity());
        return camera;
    }

    ManualSceneClock m_Clock;
    FakeDeviceState m_Device;
};

TEST_F(CameraTest, PerspectiveProjectionGivesBackItsTerms)
{
    EXPECT_FLOAT_EQ(Camera::ReferenceAspect, 1.7777778f);
    D3DXMATRIX projection = Perspective(0.8f, 1.5f, 1, 1000);
    Camera camera(MakePackCamera(projection));
    EXPECT_EQ(camera.GetType(), Object::TYPE_CAMERA);
    EXPECT_FALSE(camera.m_bOrthographic);
    EXPECT_NEAR(camera.m_fFOV, 0.8f, 1e-5f);
    EXPECT_NEAR(camera.m_fAspect, 1.5f, 1e-5f);
    EXPECT_NEAR(camera.m_fNear, 1, 1e-3f);
    EXPECT_NEAR(camera.m_fFar, 1000, 0.5f);
    ExpectMatrixNear(camera.m_mProjection, projection);
}

TEST_F(CameraTest, WideAspectsNarrowTheFieldOfViewToTheReferenceAspect)
{
    struct {
        float referenceAspect, aspect, angle;
    } const cases[] = {
        {16.0f / 9.0f, 2.0f, 0.9041f}, // 2 atan(tan(0.5) * 0.888889)
        {16.0f / 9.0f, 1.5f, 1.0f},
        {32.0f / 9.0f, 2.0f, 1.0f},
    };
    for (const auto& c : cases) {
        Camera::ReferenceAspect = c.referenceAspect;
        Camera camera(MakePackCamera(Perspective(1.0f, c.aspect, 1, 1000)));
        EXPECT_NEAR(camera.m_fFOV, 1.0f, 1e-5f);
        EXPECT_NEAR(2 * std::atan(1 / camera.m_mProjection._22), c.angle, 1e-4f) << c.aspect;
    }
}

TEST_F(CameraTest, FourToThreeLockUsesTheUnadjustedFieldOfView)
{
    Camera camera(MakePackCamera(Perspective(1.0f, 2.0f, 1, 1000)));
    camera.m_b4to3Lock = true;
    camera.UpdateProjection();
    EXPECT_NEAR(2 * std::atan(1 / camera.m_mProjection._22), 2 * std::atan2(std::tan(0.5f) * 4 / 3, 2.0f), 1e-5f);
}

TEST_F(CameraTest, OrthographicProjectionIsRecognisedAndRebuilt)
{
    D3DXMATRIX ortho;
    D3DXMatrixOrthoLH(&ortho, 200, 100, 1, 500);
    Camera camera(MakePackCamera(ortho));
    EXPECT_TRUE(camera.m_bOrthographic);
    EXPECT_NEAR(camera.m_fOrthoWidth, 200, 1e-3f);
    EXPECT_NEAR(camera.m_fOrthoHeight, 100, 1e-3f);
    EXPECT_NEAR(camera.m_fNear, 1, 1e-4f);
    EXPECT_NEAR(camera.m_fFar, 500, 1e-2f);
    ExpectMatrixNear(camera.m_mProjection, ortho);
}

TEST_F(CameraTest, ProjectionWithZeroTermsFallsBackToDefaults)
{
    D3DXMATRIX zero, noScale = Perspective(0.8f, 1.5f, 1, 1000), flat = noScale;
    std::memset(&zero, 0, sizeof(zero));
    noScale._11 = 0;
    flat._33 = 1; // perspective far = P43 / (1 - P33)
    const D3DXMATRIX cases[] = {zero, noScale, flat};
    for (const D3DXMATRIX& p : cases) {
        size_t mark = MainLog.GetText().size();
        Camera camera(MakePackCamera(p));
        EXPECT_NE(MainLog.GetText().find("Camera Camera01: projection gives no field of view", mark),
                  std::string::npos);
        EXPECT_NEAR(camera.m_fFOV, D3DX_PI / 4, 1e-6f);
        EXPECT_EQ(camera.m_fNear, 10);
        EXPECT_EQ(camera.m_fFar, 10000);
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE(std::isfinite(camera.m_mProjection[i]));
    }
    // Missing values read as 0: an empty projection is the zero matrix.
    ScenePack::Camera empty = MakePackCamera(Identity());
    empty.mutable_projectionmatrix()->clear_values();
    Camera camera(empty);
    EXPECT_TRUE(std::isfinite(camera.m_mProjection._33));
}

TEST_F(CameraTest, ViewInvertsThePlacementWithItsZAxisTurned)
{
    auto camera = Placed(Perspective(0.8f, 1.5f, 1, 1000), LookingNorth());
    camera->m_vTargetPoint = D3DXVECTOR3(100, 100, 100); // ignored without the flag
    camera->UpdateViewMatrix();
    ExpectVectorNear(Through(camera->m_mView, D3DXVECTOR3(0, 0, 0)), D3DXVECTOR3(0, 0, 10));
    ExpectVectorNear(Through(camera->m_mView, D3DXVECTOR3(0, -10, 5)), D3DXVECTOR3(0, 5, 0));
    ExpectVectorNear(Through(camera->m_mView, D3DXVECTOR3(3, -10, 0)), D3DXVECTOR3(3, 0, 0));
    ExpectVectorNear(camera->m_vUp, D3DXVECTOR3(0, 0, 1));
    ExpectVectorNear(camera->m_vRight, D3DXVECTOR3(1, 0, 0));
    // The forward direction callers read from the third column.
    ExpectVectorNear(D3DXVECTOR3(camera->m_mView._13, camera->m_mView._23, camera->m_mView._33), D3DXVECTOR3(0, 1, 0));
}

TEST_F(CameraTest, DegeneratePlacementKeepsTheLastView)
{
    auto camera = Placed(Perspective(0.8f, 1.5f, 1, 1000), LookingNorth());
    camera->m_bReflection = true;
    camera->UpdateViewMatrix();
    D3DXMATRIX last = camera->m_mView;
    D3DXMatrixScaling(&camera->m_mWorld, 0, 0, 0);
    camera->UpdateViewMatrix();
    ExpectMatrixNear(camera->m_mView, last);
}

TEST_F(CameraTest, TargetPointOrObjectIsLookedAt)
{
    auto camera = Placed(Perspective(0.8f, 1.5f, 1, 1000), LookingNorth());
    camera->m_bHasTargetPoint = true;
    camera->m_vTargetPoint = D3DXVECTOR3(10, -10, 0); // due east
    camera->UpdateViewMatrix();
    ExpectVectorNear(Through(camera->m_mView, D3DXVECTOR3(10, -10, 0)), D3DXVECTOR3(0, 0, 10));
    ExpectVectorNear(Through(camera->m_mView, D3DXVECTOR3(0, -10, 4)), D3DXVECTOR3(0, 4, 0));

    Object target("Target");
    target.SetLocalMatrix(Translation(0, 20, 0));
    target.UpdateTransform(Identity());
    camera->m_pTargetObject = &target;
    camera->UpdateViewMatrix();
    ExpectVectorNear(Through(camera->m_mView, D3DXVECTOR3(0, 20, 0)), D3DXVECTOR3(0, 0, 30));
}

TEST_F(CameraTest, ReflectionMirrorsTheViewAboutTheGround)
{
    auto camera = Placed(Perspective(0.8f, 1.5f, 1, 1000), LookingNorth());
    camera->UpdateViewMatrix();
    D3DXMATRIX plain = camera->m_mView;
    camera->m_bReflection = true;
    camera->UpdateViewMatrix();
    D3DXMATRIX mirror, flip;
    D3DXMatrixScaling(&mirror, 1, 1, -1);
    D3DXMatrixScaling(&flip, 1, -1, 1);
    ExpectMatrixNear(camera->m_mMirrorReflection, mirror);
    ExpectMatrixNear(camera->m_mView, mirror * plain * flip);
}

TEST_F(CameraTest, ApplyPublishesTheViewProjectionAndFrustum)
{
    auto camera = Placed(Perspective(D3DX_PI / 2, 1.0f, 1, 100), LookingNorth());
    camera->Apply();
    EXPECT_EQ(Camera::CurrentCamera, camera.get());
    ExpectMatrixNear(D3DXMATRIX(m_Device.m_View), camera->m_mView);
    ExpectMatrixNear(D3DXMATRIX(m_Device.m_Projection), camera->m_mProjection);

    // A 90-degree square view along +y from (0, -10, 0), near 1, far 100.
    struct {
        const char* name;
        D3DXVECTOR3 point;
        int outsidePlane; // -1 inside all six
    } const cases[] = {
        {"ahead", {0, 0, 0}, -1},
        {"left of the view", {-20, 0, 0}, 0},
        {"right of the view", {20, 0, 0}, 1},
        {"above the view", {0, 0, 20}, 2},
        {"below the view", {0, 0, -20}, 3},
        {"behind the camera", {0, -10.5f, 0}, 4},
        {"past the far plane", {0, 95, 0}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 6; ++i) {
            float side = D3DXPlaneDotCoord(&FrustumPlanes[i], &c.point);
            if (i == c.outsidePlane) {
                EXPECT_LT(side, 0) << "plane " << i;
            } else if (c.outsidePlane < 0) {
                EXPECT_GT(side, 0) << "plane " << i;
            }
        }
    }

    auto second = Placed(Perspective(0.5f, 1.0f, 1, 100), Identity());
    second->Apply();
    EXPECT_EQ(Camera::CurrentCamera, second.get());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(FrustumPlanes[i], second->m_FrustumPlanes[i]);
}

TEST_F(CameraTest, SwapFlagExchangesYAndZOfPositions)
{
    auto camera = Placed(Perspective(0.8f, 1.5f, 1, 1000), LookingNorth());
    camera->m_bSwapYZ = true;
    ExpectVectorNear(*camera->GetPosition(), D3DXVECTOR3(0, 0, -10));
    camera->SetPosition(D3DXVECTOR3(1, 2, 3));
    ExpectVectorNear(*camera->GetLocalPosition(), D3DXVECTOR3(1, 3, 2));
    D3DXVECTOR3 up;
    camera->GetUpVector(&up);
    ExpectVectorNear(up, D3DXVECTOR3(0, 1, 0));
}

TEST_F(CameraTest, ZoomEasesTheFieldOfView)
{
    Camera camera(MakePackCamera(Perspective(0.8f, 1.5f, 1, 1000)));
    camera.ZoomTo(0.4f, 2.0f);
    m_Clock.Advance(1.0);
    camera.UpdateViewMatrix();
    EXPECT_NEAR(camera.m_fFOV, 0.6f, 1e-5f); // halfway: the mean
    EXPECT_NEAR(camera.m_mProjection._22, 1 / std::tan(0.3f), 1e-4f);
    m_Clock.Advance(1.5);
    camera.UpdateViewMatrix();
    EXPECT_FLOAT_EQ(camera.m_fFOV, 0.4f);
    EXPECT_EQ(camera.m_fZoomDuration, 0);

    camera.ZoomTo(1.0f, 0);
    EXPECT_FLOAT_EQ(camera.m_fFOV, 1.0f);
}

TEST_F(CameraTest, SimpleCameraUsesItsOwnViewAndPosition)
{
    auto camera = Placed(Perspective(0.8f, 1.5f, 1, 1000), LookingNorth());
    camera->UpdateViewMatrix();
    CSimpleCamera copy(*camera);
    ExpectVectorNear(*copy.GetPosition(), D3DXVECTOR3(0, -10, 0));
    copy.m_mViewSource = Translation(1, 2, 3);
    copy.UpdateViewMatrix();
    ExpectMatrixNear(copy.m_mView, Translation(1, 2, 3));
    copy.m_bReflection = true;
    copy.UpdateViewMatrix();
    ExpectMatrixNear(copy.m_mView, copy.m_mMirrorReflection * Translation(1, 2, 3) * copy.m_mMirrorScale);
    ExpectMatrixNear(copy.m_mProjection, camera->m_mProjection);
}

} // namespace
