// The adapter and mode tables, the monitor records and the format names.
#include "FakeDirect3D9.h"
#include "TestApplication.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using d3dapptest::FakeAdapter;
using d3dapptest::FakeDirect3D9;
using d3dapptest::TestApplication;

std::vector<std::tuple<DWORD, DWORD, D3DFORMAT>> ModesOf(const D3DDeviceInfo& device)
{
    std::vector<std::tuple<DWORD, DWORD, D3DFORMAT>> modes;
    for (DWORD m = 0; m < device.dwNumModes; ++m)
        modes.emplace_back(device.modes[m].Width, device.modes[m].Height, device.modes[m].Format);
    return modes;
}

class AdapterTablesTest : public ::testing::Test {
protected:
    void TearDown() override { m_App.m_pD3D = nullptr; }

    HRESULT Enumerate()
    {
        m_App.m_pD3D = &m_D3D;
        return m_App.EnumerateAdapters();
    }

    FakeDirect3D9 m_D3D;
    TestApplication m_App;
};

TEST_F(AdapterTablesTest, ModesAreSortedBySizeThenFormatWithoutSmallOrRepeatedModes)
{
    FakeAdapter adapter;
    adapter.modes = {{1024, 768, 60, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_X8R8G8B8},
                     {1024, 768, 75, D3DFMT_X8R8G8B8}, // differs only in refresh rate
                     {320, 240, 60, D3DFMT_X8R8G8B8}, // too small
                     {800, 400, 60, D3DFMT_X8R8G8B8}, // too low
                     {1024, 768, 60, D3DFMT_R5G6B5},   {1280, 1024, 60, D3DFMT_X8R8G8B8}};
    m_D3D.adapters = {adapter};
    ASSERT_EQ(S_OK, Enumerate());
    ASSERT_EQ(1u, m_App.m_dwNumAdapters);
    const D3DDeviceInfo& device = m_App.m_Adapters[0].devices[0];
    const std::vector<std::tuple<DWORD, DWORD, D3DFORMAT>> expected = {{640, 480, D3DFMT_X8R8G8B8},
                                                                       {1024, 768, D3DFMT_R5G6B5},
                                                                       {1024, 768, D3DFMT_X8R8G8B8},
                                                                       {1280, 1024, D3DFMT_X8R8G8B8}};
    EXPECT_EQ(expected, ModesOf(device));
    // The desktop's mode is current, and the device can run windowed.
    EXPECT_EQ(3u, device.dwCurrentMode);
    EXPECT_TRUE(device.bCanDoWindowed);
    EXPECT_TRUE(m_App.m_bWindowed);
    EXPECT_STREQ("HAL", device.strDesc);
}

TEST_F(AdapterTablesTest, DepthFormatFollowsThePreferenceOrderOrIsNoneWithoutDepthBuffer)
{
    FakeAdapter adapter;
    adapter.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}};
    adapter.depthFormats = {D3DFMT_D16, D3DFMT_D24X8};
    m_D3D.adapters = {adapter};
    ASSERT_EQ(S_OK, Enumerate());
    EXPECT_EQ(D3DFMT_D24X8, m_App.m_Adapters[0].devices[0].modes[0].DepthStencilFormat);
    EXPECT_EQ(static_cast<DWORD>(D3DCREATE_HARDWARE_VERTEXPROCESSING),
              m_App.m_Adapters[0].devices[0].modes[0].dwBehavior);

    TestApplication noDepth;
    noDepth.m_bDepthBuffer = 0;
    noDepth.m_pD3D = &m_D3D;
    m_D3D.adapters[0].depthFormats.clear();
    ASSERT_EQ(S_OK, noDepth.EnumerateAdapters());
    EXPECT_EQ(D3DFMT_UNKNOWN, noDepth.m_Adapters[0].devices[0].modes[0].DepthStencilFormat);
    noDepth.m_pD3D = nullptr;
}

TEST_F(AdapterTablesTest, AdaptersWithoutUsableModesAreSkippedAndNoneLeftIsAnError)
{
    FakeAdapter small;
    small.modes = {{320, 240, 60, D3DFMT_X8R8G8B8}};
    FakeAdapter weak;
    weak.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}};
    weak.pixelShaderVersion = D3DPS_VERSION(1, 4);
    FakeAdapter good;
    good.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}};
    m_D3D.adapters = {small, weak, good};
    m_App.m_dwMinPixelShaderVersion = 20;
    ASSERT_EQ(S_OK, Enumerate());
    ASSERT_EQ(1u, m_App.m_dwNumAdapters);
    EXPECT_STREQ("Fake adapter 2", m_App.m_Adapters[0].d3dAdapterIdentifier.Description);

    m_D3D.adapters = {small};
    TestApplication none;
    none.m_pD3D = &m_D3D;
    EXPECT_EQ(D3DAPPERR_NOCOMPATIBLEDEVICES, none.EnumerateAdapters());
    none.m_pD3D = nullptr;
}

TEST_F(AdapterTablesTest, ModeIndexIgnoresRefreshRateAndFallsBackToTheFirst)
{
    FakeAdapter adapter;
    adapter.modes = {{640, 480, 60, D3DFMT_R5G6B5}, {800, 600, 60, D3DFMT_X8R8G8B8}};
    m_D3D.adapters = {adapter};
    ASSERT_EQ(S_OK, Enumerate());
    EXPECT_EQ(1u, m_App.FindDisplayModeIndex(0, 800, 600, 85, D3DFMT_X8R8G8B8));
    EXPECT_EQ(0u, m_App.FindDisplayModeIndex(0, 640, 480, 0, D3DFMT_R5G6B5));
    EXPECT_EQ(0u, m_App.FindDisplayModeIndex(0, 1920, 1080, 0, D3DFMT_X8R8G8B8));
}

// Headless, the window layer offers one monitor of 1024 x 768 at 60 Hz on
// "\\.\DISPLAY1", which the Direct3D layer's one adapter drives.
TEST(MonitorTableTest, HeadlessMonitorIsNumberedAfterItsAdapter)
{
    TestApplication app;
    app.m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(nullptr, app.m_pD3D);
    ASSERT_EQ(S_OK, app.EnumerateAdapters());
    d3dapptest::LogMark mark;
    app.EnumerateMonitors();
    ASSERT_EQ(1u, app.m_dwNumMonitors);
    const D3DMonitorInfo& monitor = app.m_Monitors[0];
    EXPECT_EQ(0, monitor.iAdapter);
    EXPECT_EQ(60u, monitor.dwRefreshRate);
    EXPECT_EQ(reinterpret_cast<HMONITOR>(1), monitor.hMonitor);
    EXPECT_EQ(0, monitor.rcScreen.left);
    EXPECT_EQ(1024, monitor.rcScreen.right);
    EXPECT_EQ(768, monitor.rcScreen.bottom);
    EXPECT_NE(std::string::npos, mark.Since().find("Monitor 0 found. l: 0 r: 1024 t: 0 b: 768 60 Hz\n"));
    app.m_pD3D->Release();
    app.m_pD3D = nullptr;
}

TEST(FormatNameTest, KnownFormatsByTheirEnumeratorNamesOthersUnknown)
{
    EXPECT_STREQ("D3DFMT_X8R8G8B8", GetD3DFormatName(D3DFMT_X8R8G8B8));
    EXPECT_STREQ("D3DFMT_D24S8", GetD3DFormatName(D3DFMT_D24S8));
    EXPECT_STREQ("D3DFMT_DXT5", GetD3DFormatName(D3DFMT_DXT5));
    EXPECT_STREQ("D3DFMT_UNKNOWN", GetD3DFormatName(D3DFMT_UNKNOWN));
    EXPECT_STREQ("UNKNOWN FORMAT", GetD3DFormatName(static_cast<D3DFORMAT>(12345)));
}

TEST(FrameRateCapTest, TwentyFiveForMultiplesOfTwentyFiveElseThirty)
{
    const std::vector<std::pair<DWORD, float>> cases = {{60, 30}, {50, 25}, {75, 25}, {100, 25}, {59, 30}, {144, 30}};
    for (const auto& [hz, cap] : cases)
        EXPECT_EQ(cap, FrameRateCapForRefreshRate(hz)) << hz << " Hz";
}

} // namespace
