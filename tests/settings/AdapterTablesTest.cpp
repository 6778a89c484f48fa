#include "AdapterTables.h"
#include "MonitorControls.h"

#include "MonitorNames.h"

#include "../D3DApplication/FakeDirect3D9.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using d3dapptest::FakeDirect3D9;

D3DDISPLAYMODE Mode(UINT width, UINT height, UINT hz = 60, D3DFORMAT format = D3DFMT_X8R8G8B8)
{
    return {width, height, hz, format};
}

std::vector<std::string> Sizes(const AdapterInfo& adapter)
{
    std::vector<std::string> sizes;
    for (const ModeInfo& mode : adapter.Modes)
        sizes.push_back(std::to_string(mode.Width) + "x" + std::to_string(mode.Height) + "/" +
                        std::to_string(mode.Format));
    return sizes;
}

class AdapterTablesTest : public ::testing::Test {
protected:
    CAdapterTables Tables()
    {
        CAdapterTables tables;
        tables.m_MonitorName = [](const RECT&) { return std::string(); };
        return tables;
    }
    FakeDirect3D9 d3d;
    CSettingsTree settings;
};

TEST_F(AdapterTablesTest, ModesAreMergedAcrossRefreshRatesAndListedLargestFirst)
{
    d3d.adapters.resize(1);
    d3d.adapters[0].modes = {Mode(800, 600),  Mode(1280, 1024, 60), Mode(1280, 1024, 75),
                             Mode(1280, 720), Mode(640, 400),       Mode(1920, 1080)};
    CAdapterTables tables = Tables();
    ASSERT_EQ(tables.Build(&d3d, settings), S_OK);
    ASSERT_EQ(tables.m_Adapters.size(), 1u);
    EXPECT_EQ(Sizes(tables.m_Adapters[0]),
              (std::vector<std::string>{"1920x1080/22", "1280x1024/22", "1280x720/22", "800x600/22"}));
    EXPECT_EQ(tables.m_Adapters[0].Modes[0].DepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(tables.m_Adapters[0].Modes[0].Behavior, static_cast<DWORD>(D3DCREATE_HARDWARE_VERTEXPROCESSING));
    EXPECT_TRUE(tables.m_Adapters[0].CanRunWindowed);
}

TEST_F(AdapterTablesTest, AnAdapterWithOnlySmallTrueColourModesIsSearchedInSixteenBits)
{
    d3d.adapters.resize(1);
    d3d.adapters[0].modes = {Mode(320, 240), Mode(800, 600, 60, D3DFMT_R5G6B5)};
    CAdapterTables tables = Tables();
    ASSERT_EQ(tables.Build(&d3d, settings), S_OK);
    EXPECT_EQ(Sizes(tables.m_Adapters[0]), (std::vector<std::string>{"800x600/23"}));
}

TEST_F(AdapterTablesTest, NoUsableModeFailsAndAnAdapterWithoutModesIsSkipped)
{
    d3d.adapters.resize(1);
    d3d.adapters[0].modes = {Mode(320, 240)};
    CAdapterTables tables = Tables();
    EXPECT_EQ(tables.Build(&d3d, settings), E_FAIL);
    EXPECT_EQ(tables.Build(nullptr, settings), E_FAIL);

    d3d.adapters.resize(3);
    d3d.adapters[0].modes = {Mode(1024, 768)};
    d3d.adapters[2].modes = {Mode(1280, 1024)};
    ASSERT_EQ(tables.Build(&d3d, settings), S_OK);
    ASSERT_EQ(tables.m_Monitors.size(), 2u);
    EXPECT_EQ(tables.m_Adapters[1].Identifier.DeviceName, std::string("\\\\.\\DISPLAY3"));
    EXPECT_EQ(tables.FindAdapterByDeviceName("\\\\.\\DISPLAY3"), 1);
    EXPECT_EQ(tables.FindAdapterByDeviceName("\\\\.\\display3"), -1);
}

TEST_F(AdapterTablesTest, ACurrentMonitorBeyondTheListIsPutBackToTheFirst)
{
    d3d.adapters.resize(2);
    d3d.adapters[0].modes = d3d.adapters[1].modes = {Mode(1024, 768)};
    settings.Get("CurMonitor") = CSettingsValue(3);
    CAdapterTables tables = Tables();
    ASSERT_EQ(tables.Build(&d3d, settings), S_OK);
    EXPECT_EQ(settings.Get("CurMonitor").m_iType, CSettingsValue::TypeInt);
    EXPECT_EQ(settings.Get("CurMonitor").GetInt(), 0);
}

TEST_F(AdapterTablesTest, TheStoredModeIsSelectedOnTheCurrentMonitor)
{
    d3d.adapters.resize(2);
    d3d.adapters[0].modes = d3d.adapters[1].modes = {Mode(1920, 1080), Mode(1280, 1024), Mode(1024, 768)};
    settings.Get("CurMonitor") = CSettingsValue(1);
    settings.Get("ModeWidth") = CSettingsValue(1024);
    settings.Get("ModeHeight") = CSettingsValue(768);
    settings.Get("ModeFormat") = CSettingsValue(22);
    CAdapterTables tables = Tables();
    ASSERT_EQ(tables.Build(&d3d, settings), S_OK);
    // While adapter 0 is built, monitor 1 is not recorded yet.
    EXPECT_EQ(tables.m_Adapters[0].SelectedMode, 0u);
    EXPECT_EQ(tables.m_Adapters[1].SelectedMode, 2u);
}

TEST_F(AdapterTablesTest, MonitorNamesComeFromTheEdidElseTheDeviceElseTheDeviceName)
{
    d3d.adapters.resize(2);
    d3d.adapters[0].modes = d3d.adapters[1].modes = {Mode(1024, 768)};
    CAdapterTables tables;
    tables.m_MonitorName = [](const RECT& rect) { return rect.right == 1024 ? "QM Panel 24" : ""; };
    ASSERT_EQ(tables.Build(&d3d, settings), S_OK);
    // Without a display the window layer has one headless monitor.
    EXPECT_EQ(tables.m_Monitors[0].DisplayName, "QM Panel 24");
    EXPECT_EQ(tables.m_Monitors[1].DisplayName, "\\\\.\\DISPLAY2");
    EXPECT_EQ(tables.m_Monitors[0].AdapterDescription, "Fake adapter 0");
    EXPECT_EQ(tables.m_Monitors[0].Adapter, -1);

    tables.m_MonitorName = [](const RECT&) { return std::string(); };
    ASSERT_EQ(tables.Build(&d3d, settings), S_OK);
    EXPECT_EQ(tables.m_Monitors[0].DisplayName, "Generic monitor");
}

TEST(DeviceTextTest, HardwareIdAndFormatBits)
{
    EXPECT_EQ(GetHardwareIdOfDevicePath("MONITOR\\ABC1234\\{4d36e96e}\\0001"), "ABC1234");
    EXPECT_EQ(GetHardwareIdOfDevicePath("MONITOR\\ABC1234"), "ABC1234");
    EXPECT_EQ(GetHardwareIdOfDevicePath("MONITOR"), "");
    EXPECT_EQ(GetFormatBitsPerPixel(D3DFMT_X8R8G8B8), 32);
    EXPECT_EQ(GetFormatBitsPerPixel(D3DFMT_A8R8G8B8), 32);
    EXPECT_EQ(GetFormatBitsPerPixel(D3DFMT_R5G6B5), 16);
    EXPECT_EQ(GetFormatBitsPerPixel(D3DFMT_X1R5G5B5), 16);
    EXPECT_EQ(GetFormatBitsPerPixel(D3DFMT_A1R5G5B5), 0);
    EXPECT_EQ(GetFormatBitsPerPixel(D3DFMT_R8G8B8), 0);
}

// A base EDID block with the given monitor name descriptor text (13 bytes) in its second descriptor.
std::vector<unsigned char> Edid(const char* descriptorText)
{
    std::vector<unsigned char> edid(128, 0);
    const unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::memcpy(edid.data(), header, 8);
    edid[54] = 0x01; // the first descriptor is a timing
    unsigned char* name = &edid[72];
    name[3] = 0xFC;
    std::memcpy(name + 5, descriptorText, 13);
    return edid;
}

TEST(EdidTest, MonitorNameDescriptorIsRead)
{
    EXPECT_EQ(QmEdidMonitorName(Edid("QM Panel 24\n ").data(), 128), "QM Panel 24");
    EXPECT_EQ(QmEdidMonitorName(Edid("ThirteenChars").data(), 128), "ThirteenChars");
    std::vector<unsigned char> noName = Edid("QM Panel 24\n ");
    noName[75] = 0xFE; // an unspecified text, not the name
    EXPECT_EQ(QmEdidMonitorName(noName.data(), 128), "");
    std::vector<unsigned char> notEdid = Edid("QM Panel 24\n ");
    notEdid[0] = 0x12;
    EXPECT_EQ(QmEdidMonitorName(notEdid.data(), 128), "");
    EXPECT_EQ(QmEdidMonitorName(Edid("QM Panel 24\n ").data(), 100), "");
}

// Monitor combo and display-mode controls on hand-made tables.
class MonitorControlsTest : public ::testing::Test {
protected:
    void AddMonitor(const char* name, std::vector<ModeInfo> modes)
    {
        AdapterInfo adapter;
        adapter.Modes = std::move(modes);
        adapter.Desktop = {1280, 1024, 60, D3DFMT_X8R8G8B8};
        tables.m_Adapters.push_back(adapter);
        MonitorRecord monitor;
        monitor.DisplayName = name;
        tables.m_Monitors.push_back(monitor);
    }
    static std::vector<ModeInfo> SomeModes()
    {
        return {{1920, 1080, D3DFMT_X8R8G8B8, 0x40, D3DFMT_D24S8},
                {1280, 1024, D3DFMT_X8R8G8B8, 0x40, D3DFMT_D24S8},
                {1024, 768, D3DFMT_X8R8G8B8, 0x40, D3DFMT_D24S8}};
    }
    std::vector<std::pair<std::string, int>> Items(const ComboState& combo)
    {
        std::vector<std::pair<std::string, int>> items;
        for (const ComboItem& item : combo.Items)
            items.emplace_back(item.Text, item.Data);
        return items;
    }

    CAdapterTables tables;
    CSettingsModel model;
};

TEST_F(MonitorControlsTest, NoMonitorOrOneMonitorDisablesTheChoice)
{
    MonitorComboState none = FillMonitorCombo(tables, model, "Multi-monitor: %s master");
    EXPECT_TRUE(none.Combo.Items.empty());
    EXPECT_FALSE(none.Combo.Enabled);
    EXPECT_FALSE(none.BlankScreensEnabled);

    AddMonitor("A", SomeModes());
    MonitorComboState one = FillMonitorCombo(tables, model, "Multi-monitor: %s master");
    EXPECT_EQ(Items(one.Combo), (std::vector<std::pair<std::string, int>>{{"A", 0}}));
    EXPECT_EQ(one.Combo.Selected, 0);
    EXPECT_FALSE(one.Combo.Enabled);
    EXPECT_FALSE(one.BlankScreensEnabled);
}

TEST_F(MonitorControlsTest, TwoSingleHeadAdaptersOfferNoMultiMonitorItems)
{
    AddMonitor("A", SomeModes());
    AddMonitor("B", SomeModes());
    tables.m_Adapter0Caps.NumberOfAdaptersInGroup = 1;
    model.SetInt("EnableMultiMonitorMode", 1);
    model.SetInt("CurMonitor", 1);
    MonitorComboState state = FillMonitorCombo(tables, model, "Multi-monitor: %s master");
    EXPECT_EQ(Items(state.Combo), (std::vector<std::pair<std::string, int>>{{"A", 0}, {"B", 1}}));
    EXPECT_EQ(state.Combo.Selected, 1);
    EXPECT_TRUE(state.BlankScreensEnabled);
    EXPECT_EQ(model.GetInt("EnableMultiMonitorMode"), 1); // kept until the user chooses
}

TEST_F(MonitorControlsTest, ADualHeadAdapterOffersAMultiMonitorItemPerMonitor)
{
    AddMonitor("A", SomeModes());
    AddMonitor("B", SomeModes());
    tables.m_Adapter0Caps.NumberOfAdaptersInGroup = 2;
    model.SetInt("EnableMultiMonitorMode", 0);
    model.SetInt("CurMonitor", 0);
    MonitorComboState state = FillMonitorCombo(tables, model, "Multi-monitor: %s master");
    EXPECT_EQ(Items(state.Combo),
              (std::vector<std::pair<std::string, int>>{
                  {"A", 0}, {"B", 1}, {"Multi-monitor: A master", 1000}, {"Multi-monitor: B master", 1001}}));
    EXPECT_EQ(state.Combo.Selected, 0);

    EXPECT_FALSE(OnMonitorSelected(model, 1001));
    EXPECT_EQ(model.GetInt("EnableMultiMonitorMode"), 1);
    EXPECT_EQ(model.GetInt("CurMonitor"), 1);
    MonitorComboState multi = FillMonitorCombo(tables, model, "Multi-monitor: %s master");
    EXPECT_EQ(multi.Combo.Selected, 3);
    EXPECT_FALSE(multi.BlankScreensEnabled);

    EXPECT_TRUE(OnMonitorSelected(model, 0));
    EXPECT_EQ(model.GetInt("EnableMultiMonitorMode"), 0);
    EXPECT_EQ(model.GetInt("CurMonitor"), 0);
}

TEST_F(MonitorControlsTest, AMonitorWithoutModesGetsNoItem)
{
    AddMonitor("A", SomeModes());
    AddMonitor("B", {});
    AddMonitor("C", SomeModes());
    model.SetInt("CurMonitor", 1);
    MonitorComboState state = FillMonitorCombo(tables, model, "x");
    EXPECT_EQ(Items(state.Combo), (std::vector<std::pair<std::string, int>>{{"A", 0}, {"C", 2}}));
    EXPECT_EQ(state.Combo.Selected, -1);
}

TEST_F(MonitorControlsTest, ATranslatedItemTextIsNeverAFormat)
{
    AddMonitor("A%n", SomeModes());
    AddMonitor("B", SomeModes());
    tables.m_Adapter0Caps.NumberOfAdaptersInGroup = 2;
    MonitorComboState state = FillMonitorCombo(tables, model, "%n%x %s %s");
    EXPECT_EQ(state.Combo.Items[2].Text, "%n%x A%n %s");
}

TEST_F(MonitorControlsTest, ChosenModesAreStoredPerMonitor)
{
    AddMonitor("A", SomeModes());
    AddMonitor("B", SomeModes());
    model.SetInt("CurMonitor", 1);
    OnDisplayModeSelected(tables, model, 1);
    EXPECT_EQ(model.GetInt("ModeWidth1"), 1280);
    EXPECT_EQ(model.GetInt("ModeHeight1"), 1024);
    EXPECT_EQ(model.GetInt("ModeFormat1"), 22);
    EXPECT_FALSE(model.m_Settings.Exists("ModeWidth", CSettingsValue::TypeInt));
    EXPECT_EQ(tables.m_Adapters[1].SelectedMode, 1u);

    model.SetInt("CurMonitor", 0);
    OnDisplayModeSelected(tables, model, 2);
    EXPECT_EQ(model.GetInt("ModeWidth"), 1024);
    EXPECT_EQ(model.GetInt("ModeHeight"), 768);

    model.SetInt("CurMonitor", 1);
    model.SetInt("UseDesktopRes", 0);
    DisplayModeState modes = UpdateDisplayModeControls(tables, model);
    EXPECT_EQ(modes.Modes.Items.size(), 3u);
    EXPECT_EQ(modes.Modes.Items[1].Text, "1280 x 1024");
    EXPECT_EQ(modes.Modes.Selected, 1);
    EXPECT_TRUE(modes.Modes.Enabled);

    // The desktop resolution (1280 x 1024) is the second mode.
    EXPECT_EQ(OnDesktopResolutionClicked(tables, model, true), 1);
    EXPECT_EQ(model.GetInt("UseDesktopRes1"), 1);
    EXPECT_FALSE(UpdateDisplayModeControls(tables, model).Modes.Enabled);
    EXPECT_EQ(OnDesktopResolutionClicked(tables, model, false), 1);
}

TEST_F(MonitorControlsTest, AspectRatioChoicesSelectTheStoredValue)
{
    model.SetInt("MonitorAspectRatio", 5);
    ComboState state = FillAspectRatioCombo(model, [](const std::string& text) { return text; });
    ASSERT_EQ(state.Items.size(), 6u);
    EXPECT_EQ(state.Items[4].Text, "21:9 (ultra widescreen LCDs)");
    EXPECT_EQ(state.Selected, 4);
    model.SetInt("MonitorAspectRatio", 9);
    EXPECT_EQ(FillAspectRatioCombo(model, [](const std::string& text) { return text; }).Selected, 0);
}

} // namespace
