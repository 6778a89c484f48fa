// The world's per-frame device states: colour conversion, values read once,
// and which fog states each fog mode sets.
#include "Graphics/DeviceStateManager.h"
#include "RecordingDevice.h"
#include "Scene/WorldFrameStates.h"
#include "Utils/TuningControl/TuningControl.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Direct3D 9 render states are DWORDs, and the float ones carry the float's bit pattern. Copying
// the bytes gives the float back without a numeric conversion and without breaking the aliasing
// rules.
float FromBits(DWORD bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

TEST(WorldFrameStates, ColoursClampAndRoundEachChannel)
{
    // Channels are clamped to 0..1, scaled by 255 and rounded to nearest: 1.2 gives 255, -0.1
    // gives 0, and 0.5 gives 127.5, so 128. In the second row 0.3598 * 255 = 91.75 becomes 92,
    // where cutting would give 91.
    const struct {
        float r, g, b;
        D3DCOLOR color;
    } cases[] = {{1.2f, 0.5f, -0.1f, D3DCOLOR_ARGB(255, 255, 128, 0)},
                 {0.3614092767f, 0.3597985208f, 0.4188040793f, D3DCOLOR_ARGB(255, 92, 92, 107)},
                 {0, 0, 0, D3DCOLOR_ARGB(255, 0, 0, 0)}};
    for (const auto& c : cases)
        EXPECT_EQ(CWorldFrameStates::ColorFromFloats(c.r, c.g, c.b, 1.0f), c.color) << c.r << " " << c.g << " " << c.b;
}

TEST(WorldFrameStates, ValuesAreReadAtTheFirstFrameOnly)
{
    TuningControl tuning;
    *tuning.GetValuePtr("Ambient.r") = 1.2f;
    *tuning.GetValuePtr("Ambient.g") = 0.5f;
    *tuning.GetValuePtr("Fog.Mode") = 3.7f;
    CWorldFrameStates states;
    states.ReadOnce(tuning);
    // Ambient.b has not been set at this point and counts as 0, hence no blue.
    EXPECT_EQ(states.m_dwAmbient, D3DCOLOR_ARGB(255, 255, 128, 0));
    // The mode is cut to an integer: 3.7 is mode 3, not 4.
    EXPECT_EQ(states.m_nFogMode, 3);
    *tuning.GetValuePtr("Fog.Mode") = 0.0f;
    *tuning.GetValuePtr("Ambient.b") = 1.0f;
    // The second call must change nothing, although both the mode and the blue channel now differ
    // in the tuning.
    states.ReadOnce(tuning);
    EXPECT_EQ(states.m_nFogMode, 3);
    EXPECT_EQ(states.m_dwAmbient, D3DCOLOR_ARGB(255, 255, 128, 0));
    // Missing values were created with 0.
    EXPECT_TRUE(tuning.Exists("Fog.LinearEnd"));
}

class WorldFogStatesTest : public testing::Test {
protected:
    void SetUp() override { m_pStates->SetDevice(&m_Device); }
    // The state manager is a singleton that outlives the fixture, while the device is a member of
    // it. The pointer has to be cleared before the device is destroyed, or the next user of the
    // manager would reach a dead object.
    void TearDown() override { m_pStates->SetDevice(nullptr); }

    CRecordingDevice m_Device;
    CDeviceStateManager* m_pStates = CDeviceStateManager::Instance();
};

TEST_F(WorldFogStatesTest, EachModeSetsItsOwnFogStates)
{
    for (int mode : {0, 1, 2, 3}) {
        // Known values first, so that what the mode leaves alone shows.
        m_pStates->SetRenderState(D3DRS_FOGSTART, 0);
        m_pStates->SetRenderState(D3DRS_FOGEND, 0);
        m_pStates->SetRenderState(D3DRS_FOGDENSITY, 0);
        // The fields are filled directly, without ReadOnce, so each mode starts from a fresh
        // object and no tuning is needed.
        CWorldFrameStates states;
        states.m_nFogMode = mode;
        states.m_fFogLinearStart = 15000.0f;
        states.m_fFogLinearEnd = 146000.0f;
        states.ApplyFog(*m_pStates, D3DCOLOR_ARGB(255, 45, 55, 75), 0.002f);
        EXPECT_EQ(m_pStates->GetRenderState(D3DRS_FOGENABLE), DWORD(mode != 0)) << mode;
        EXPECT_EQ(m_pStates->GetRenderState(D3DRS_FOGTABLEMODE), DWORD(mode));
        EXPECT_EQ(m_pStates->GetRenderState(D3DRS_FOGCOLOR), D3DCOLOR_ARGB(255, 45, 55, 75));
        // Mode 3 writes start and end and leaves the density at the 0 set above. The other modes
        // do the reverse, and that includes mode 0: fog is disabled there, yet colour and density
        // are still written.
        const bool linear = mode == 3;
        EXPECT_FLOAT_EQ(FromBits(m_pStates->GetRenderState(D3DRS_FOGSTART)), linear ? 15000.0f : 0.0f);
        EXPECT_FLOAT_EQ(FromBits(m_pStates->GetRenderState(D3DRS_FOGEND)), linear ? 146000.0f : 0.0f);
        EXPECT_FLOAT_EQ(FromBits(m_pStates->GetRenderState(D3DRS_FOGDENSITY)), linear ? 0.0f : 0.002f);
    }
}

} // namespace
