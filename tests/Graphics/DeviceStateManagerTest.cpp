/*
 * Checks a cache in front of a Direct3D 9 device: a state is passed on when it differs from the
 * cached value, and pushed levels put old values back. A recording device turns calls into short
 * strings, such as "RS 27=1" for render state 27 set to 1, so tests can compare exact sequences.
 * The manager is a process-wide singleton, and setting a device reloads its defaults, which lets
 * each test start from known values. Clip planes, lights and device resets go through the same
 * object.
 */
#include "Graphics/DeviceObject.h"
#include "Graphics/DeviceStateManager.h"
#include "MemoryStorage.h"
#include "RecordingDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class DeviceStateManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pStates->SetDevice(&m_Device);
        // Drops whatever SetDevice sent, so that the recorded calls are those of the test body.
        m_Device.ClearCalls();
    }
    void TearDown() override { m_pStates->SetDevice(nullptr); }

    CRecordingDevice m_Device;
    CDeviceStateManager* m_pStates = CDeviceStateManager::Instance();
};

TEST_F(DeviceStateManagerTest, OnlyRealChangesReachTheDevice)
{
    m_pStates->SetRenderState(D3DRS_ZENABLE, 1); // the default
    m_pStates->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_pStates->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_pStates->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE); // the default
    // Stage 1 is disabled by default, so the value that was dropped for stage 0 is a change here,
    // recorded as stage 1, state 1, value 4.
    m_pStates->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_pStates->SetSamplerState(2, D3DSAMP_MINFILTER, D3DTEXF_POINT); // the default
    m_pStates->SetSamplerState(2, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    EXPECT_EQ(m_Device.m_Calls, (std::vector<std::string>{"RS 27=1", "TSS 1 1=4", "SAMP 2 6=2"}));
}

TEST_F(DeviceStateManagerTest, DefaultsFollowTheDeviceTable)
{
    // MAXANISOTROPY is cached as the bits of 1.0, so the integer 1 is a change;
    // POINTSIZE_MAX is cached as 0, so 0 is not.
    m_pStates->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 1);
    m_pStates->SetRenderState(D3DRS_POINTSIZE_MAX, 0);
    // The coordinate index defaults to the stage's own number, so 5 is no change on stage 5.
    // Further down, 0x3F800000 is the bit pattern of 1.0, the value cached for the fog start.
    m_pStates->SetTextureStageState(5, D3DTSS_TEXCOORDINDEX, 5);
    m_pStates->SetRenderState(D3DRS_DEBUGMONITORTOKEN, 0xBAADCAFE);
    m_pStates->SetRenderState(D3DRS_FOGSTART, 0x3F800000);
    EXPECT_EQ(m_Device.m_Calls, (std::vector<std::string>{"SAMP 0 10=1"}));
    EXPECT_EQ(m_pStates->GetTextureStageState(3, D3DTSS_ALPHAOP), DWORD(D3DTOP_DISABLE));
    EXPECT_EQ(m_pStates->GetTextureStageState(0, D3DTSS_ALPHAOP), DWORD(D3DTOP_SELECTARG1));
}

TEST_F(DeviceStateManagerTest, PopRestoresTheValueBeforeTheFirstChange)
{
    // A level saves a state at its first change, so the second cull mode does not replace the
    // saved 3, counter-clockwise. Fog ends where it began, so the pop makes no call for it.
    m_pStates->PushStates();
    m_pStates->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_pStates->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    m_pStates->SetRenderState(D3DRS_FOGENABLE, 1);
    m_pStates->SetRenderState(D3DRS_FOGENABLE, 0); // changed back: nothing to restore
    m_pStates->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_pStates->SetSamplerState(7, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    m_Device.ClearCalls();
    m_pStates->PopStates();
    EXPECT_EQ(m_Device.m_Calls, (std::vector<std::string>{"RS 22=3", "TSS 2 2=2", "SAMP 7 1=1"}));
    EXPECT_EQ(m_pStates->GetRenderState(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
}

TEST_F(DeviceStateManagerTest, NestedLevelsRestoreTheirOwnValues)
{
    // The inner level found 10 and its pop sends 10; the outer one found the default 0 and sends
    // that. With one saved value shared between levels, one of the two would be lost.
    m_pStates->PushStates();
    m_pStates->SetRenderState(D3DRS_ALPHAREF, 10);
    m_pStates->PushStates();
    m_pStates->SetRenderState(D3DRS_ALPHAREF, 20);
    m_Device.ClearCalls();
    m_pStates->PopStates();
    EXPECT_EQ(m_Device.m_Calls, (std::vector<std::string>{"RS 24=10"}));
    m_pStates->PopStates();
    EXPECT_EQ(m_Device.m_Calls, (std::vector<std::string>{"RS 24=10", "RS 24=0"}));
}

TEST_F(DeviceStateManagerTest, EveryPushSavesAfreshAlsoAfterManyThousands)
{
    // A level marks what it saved with a number drawn at each push. The state
    // saved one or two whole rounds of numbers ago must still be saved again.
    auto drawOnce = [this] {
        m_pStates->PushStates();
        m_pStates->SetRenderState(D3DRS_STENCILREF, 7);
        m_pStates->PopStates();
        return m_pStates->GetRenderState(D3DRS_STENCILREF);
    };
    ASSERT_EQ(drawOnce(), 0u);
    // drawOnce pushes once itself, so its number comes 65535 or 65536 pushes after the previous
    // one. Those are the lengths of a round of 16-bit numbers without and with zero, where an old
    // mark would equal the new one.
    for (int pushesBetween : {65534, 65535}) {
        for (int push = 0; push < pushesBetween; ++push) {
            m_pStates->PushStates();
            m_pStates->PopStates();
        }
        EXPECT_EQ(drawOnce(), 0u) << pushesBetween;
    }
}

TEST_F(DeviceStateManagerTest, UnbalancedLevelsAreLoggedAndIgnored)
{
    CLogMark mark;
    m_pStates->PopStates(); // no push
    EXPECT_NE(mark.Text().find("PopStates without PushStates"), std::string::npos);

    // Twelve pushes: the two beyond the tenth are ignored, and so are the two
    // pops that match them; the ten real levels still restore in order.
    for (int level = 1; level <= 12; ++level) {
        // Pushes 11 and 12 open no level, so the values 11 and 12 are changes within level 10,
        // which had saved 9. After the two ignored pops the others restore 9, 8 and so on down to
        // 0.
        m_pStates->PushStates();
        m_pStates->SetRenderState(D3DRS_STENCILREF, level);
    }
    EXPECT_NE(mark.Text().find("more than 10 nested state levels"), std::string::npos);
    for (int level = 12; level >= 1; --level)
        m_pStates->PopStates();
    EXPECT_EQ(m_pStates->GetRenderState(D3DRS_STENCILREF), 0u);
    m_Device.ClearCalls();
    m_pStates->SetRenderState(D3DRS_STENCILREF, 0);
    EXPECT_TRUE(m_Device.m_Calls.empty());
}

TEST_F(DeviceStateManagerTest, OutOfRangeStatesAreRefused)
{
    CLogMark mark;
    m_pStates->SetTextureStageState(8, D3DTSS_COLOROP, 1);
    m_pStates->SetSamplerState(9, D3DSAMP_ADDRESSU, 1);
    m_pStates->SetRenderState(D3DRENDERSTATETYPE(210), 1);
    m_pStates->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(33), 1);
    EXPECT_TRUE(m_Device.m_Calls.empty());
    EXPECT_NE(mark.Text().find("out of range"), std::string::npos);
}

TEST_F(DeviceStateManagerTest, ViewAndProjectionMarkTheClipPlaneChanged)
{
    D3DMATRIX identity = {};
    for (int i = 0; i < 4; ++i)
        identity.m[i][i] = 1;
    m_pStates->SetTransform(D3DTS_VIEW, &identity);
    m_pStates->SetTransform(D3DTS_PROJECTION, &identity);
    // Reports whether view or projection was set since the last call and clears that mark, so a
    // second call in a row returns false. Setting a view marks it even when the matrix is
    // unchanged, as the identity set again below shows.
    EXPECT_TRUE(m_pStates->TransformClipPlane());
    EXPECT_FALSE(m_pStates->TransformClipPlane());
    m_pStates->SetTransform(D3DTS_WORLD, &identity);
    EXPECT_FALSE(m_pStates->TransformClipPlane());
    m_pStates->SetTransform(D3DTS_VIEW, &identity);
    EXPECT_TRUE(m_pStates->TransformClipPlane());
    EXPECT_EQ(m_pStates->GetTransform(D3DTS_WORLD)->_11, 1.0f);
    // Types outside the fifteen share the scratch matrix.
    EXPECT_EQ(m_pStates->GetTransform(D3DTRANSFORMSTATETYPE(300)), m_pStates->GetTransform(D3DTRANSFORMSTATETYPE(1)));
}

TEST_F(DeviceStateManagerTest, ClipPlaneSwitchesBetweenWorldAndClipSpace)
{
    EXPECT_FALSE(m_pStates->ApplyClipPlane()); // disabled: touches nothing
    EXPECT_TRUE(m_Device.m_Calls.empty());

    D3DMATRIX identity = {};
    for (int i = 0; i < 4; ++i)
        identity.m[i][i] = 1;
    m_pStates->SetTransform(D3DTS_VIEW, &identity);
    m_pStates->SetTransform(D3DTS_PROJECTION, &identity);
    m_pStates->m_WorldClipPlane = {0, 0, 1, -2};
    m_pStates->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    // The result does not say whether a plane was sent: without a vertex shader the world plane
    // goes to the device and the call still returns false.
    EXPECT_FALSE(m_pStates->ApplyClipPlane()); // fixed function: world plane
    EXPECT_EQ(m_Device.m_ClipPlane[3], -2.0f);

    CFakeVertexShader* shader = new CFakeVertexShader;
    m_Device.SetVertexShader(shader);
    // With a vertex shader Direct3D takes the plane in clip space. The first call switches to it
    // and returns true; the second finds nothing to change. Under identity matrices both spaces
    // agree, so the z component stays 1.
    EXPECT_TRUE(m_pStates->ApplyClipPlane());
    EXPECT_FALSE(m_pStates->ApplyClipPlane());
    // Direct3D's GetVertexShader adds a reference, so a count of 1 means that ApplyClipPlane left
    // none behind.
    EXPECT_EQ(shader->Refs(), 1u);
    EXPECT_FLOAT_EQ(m_Device.m_ClipPlane[2], 1.0f);
    m_Device.SetVertexShader(nullptr);
    shader->Release();
    m_pStates->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
}

TEST_F(DeviceStateManagerTest, ClipPlaneUnderAProjectionWithoutInverseKeepsEverything)
{
    D3DMATRIX identity = {};
    for (int i = 0; i < 4; ++i)
        identity.m[i][i] = 1;
    D3DMATRIX farPlane = identity; // depth equals w: every point lands on the far plane
    farPlane._34 = 1;
    // This makes the last row all zero, so the matrix has no inverse to transform the plane with.
    farPlane._44 = 0;
    m_pStates->SetTransform(D3DTS_VIEW, &identity);
    m_pStates->SetTransform(D3DTS_PROJECTION, &farPlane);
    m_pStates->m_ClipPlane = {1, 2, 3, 4};
    m_pStates->m_WorldClipPlane = {0, 1, 0, -5};
    EXPECT_TRUE(m_pStates->TransformClipPlane());
    // This plane gives a clip-space point the distance w, which is positive in front of the
    // camera, so nothing visible is cut. The 1, 2, 3, 4 set above would show if the old plane were
    // kept.
    const D3DXPLANE keepAll(0, 0, 0, 1);
    EXPECT_EQ(m_pStates->m_ClipPlane, keepAll);
}

TEST_F(DeviceStateManagerTest, ServesTheSceneWhileItHasADevice)
{
    EXPECT_EQ(GetSceneDeviceState(), m_pStates);
    ISceneDeviceState& scene = *m_pStates;

    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_POINT;
    light.Range = 7;
    EXPECT_EQ(scene.SetLight(2, light), D3D_OK);
    EXPECT_EQ(scene.LightEnable(2, TRUE), D3D_OK);
    EXPECT_EQ(scene.LightEnable(2, TRUE), D3D_OK); // counted once
    EXPECT_EQ(scene.LightEnable(5, TRUE), D3D_OK);
    EXPECT_TRUE(scene.IsLightEnabled(2));
    EXPECT_FALSE(scene.IsLightEnabled(3));
    EXPECT_EQ(m_pStates->m_uEnabledLights, 2u);
    EXPECT_EQ(m_pStates->m_Lights[2].light.Range, 7.0f);

    // A failing device call leaves the cache as it was.
    m_Device.m_hrLight = D3DERR_INVALIDCALL;
    light.Range = 9;
    // The cache may change only once the device has accepted the call, so range 7 and the enabled
    // flag must outlast both failures.
    EXPECT_EQ(scene.SetLight(2, light), D3DERR_INVALIDCALL);
    EXPECT_EQ(scene.LightEnable(2, FALSE), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_pStates->m_Lights[2].light.Range, 7.0f);
    EXPECT_TRUE(scene.IsLightEnabled(2));
    m_Device.m_hrLight = D3D_OK;
    EXPECT_EQ(scene.LightEnable(5, FALSE), D3D_OK);
    EXPECT_EQ(m_pStates->m_uEnabledLights, 1u);

    // Indices past the eight slots are refused without touching the device.
    m_Device.ClearCalls();
    EXPECT_EQ(scene.LightEnable(8, TRUE), D3DERR_INVALIDCALL);
    EXPECT_EQ(scene.SetLight(8, light), D3DERR_INVALIDCALL);
    EXPECT_FALSE(scene.IsLightEnabled(8));
    EXPECT_TRUE(m_Device.m_Calls.empty());

    // The camera's view goes to the device and marks the clip plane changed.
    D3DMATRIX view = {};
    for (int i = 0; i < 4; ++i)
        view.m[i][i] = 2;
    // Clears any mark still set, so that the true further down can come from SetViewTransform
    // alone.
    m_pStates->TransformClipPlane();
    scene.SetViewTransform(view);
    EXPECT_EQ(m_Device.m_Transforms[D3DTS_VIEW]._11, 2.0f);
    EXPECT_EQ(m_pStates->GetTransform(D3DTS_VIEW)->_22, 2.0f);
    EXPECT_TRUE(m_pStates->TransformClipPlane());

    // A new device starts with every light off; without one the scene has no state.
    m_pStates->SetDevice(&m_Device);
    EXPECT_FALSE(scene.IsLightEnabled(2));
    EXPECT_EQ(m_pStates->m_uEnabledLights, 0u);
    m_pStates->SetDevice(nullptr);
    EXPECT_EQ(GetSceneDeviceState(), nullptr);
    // A light list that kept this state reaches no device after that.
    EXPECT_EQ(scene.LightEnable(1, TRUE), D3DERR_INVALIDCALL);
    EXPECT_EQ(scene.SetLight(1, light), D3DERR_INVALIDCALL);
    EXPECT_FALSE(scene.IsLightEnabled(1));
}

// Gets known to the state manager just by being constructed, through its base class, and counts
// how often it is told to release.
class CountingObject : public CDeviceObject {
public:
    void ReleaseDeviceResources() override { ++m_iReleases; }
    int m_iReleases = 0;
};

TEST_F(DeviceStateManagerTest, ResetReleasesDeviceObjectsAndReloadsDefaults)
{
    CountingObject first;
    {
        // Destroyed before the reset, so it must have left the manager's list by then, or the
        // reset would call into a dead object.
        CountingObject gone;
    }
    CountingObject second;
    m_pStates->SetRenderState(D3DRS_LIGHTING, 0);
    m_Device.ClearCalls();
    EXPECT_TRUE(m_pStates->ResetDevice(nullptr));
    EXPECT_EQ(first.m_iReleases, 1);
    EXPECT_EQ(second.m_iReleases, 1);
    EXPECT_EQ(m_pStates->GetRenderState(D3DRS_LIGHTING), 1u);
    // Every stream, the indices and every sampler stage are let go before the reset.
    const std::vector<std::string>& calls = m_Device.m_Calls;
    // Comparing the calls up to RESET checks their order too. Direct3D refuses a reset while
    // default-pool resources exist, and a bound buffer or texture is still referenced by the
    // device.
    const auto reset = std::find(calls.begin(), calls.end(), "RESET");
    ASSERT_NE(reset, calls.end());
    std::vector<std::string> expected;
    for (unsigned i = 0; i < 16; ++i)
        expected.push_back("STREAM " + std::to_string(i) + " null");
    expected.push_back("IB");
    for (unsigned i = 0; i < 16; ++i)
        expected.push_back("TEX " + std::to_string(i) + " null");
    EXPECT_EQ(std::vector<std::string>(calls.begin(), reset), expected);

    m_Device.m_hrReset = D3DERR_DEVICELOST;
    m_pStates->SetRenderState(D3DRS_LIGHTING, 0);
    CLogMark mark;
    // Objects are released before the reset is tried, so a failed one still counts as a second
    // release. Owners have to rebuild their resources after either outcome.
    EXPECT_FALSE(m_pStates->ResetDevice(nullptr));
    EXPECT_EQ(mark.Text(), "FAILED to reset device: D3DERR_DEVICELOST\n");
    EXPECT_EQ(m_pStates->GetRenderState(D3DRS_LIGHTING), 0u); // caches left as they were
    EXPECT_EQ(first.m_iReleases, 2);
}

} // namespace
