// The settings dialog over the real Direct3D and window layers on a screen
// split into two monitors: the multi-monitor items are offered and stored, and
// the first-run quality follows the video memory the machine reports.
#include "SettingsDialog.h"

#include "DialogTestSupport.h"

#include <sysinfo.h>
#include <winuser.h>

namespace {

class MonitorDialogTest : public settingstest::DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(nullptr, display);
        const bool split = d3dapptest::SplitIntoMonitors(display, 2);
        XCloseDisplay(display);
        ASSERT_TRUE(split);
        ASSERT_TRUE(QmInitWindowSystem());
        m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(nullptr, m_pD3D);
    }
    void TearDown() override
    {
        if (m_pD3D)
            m_pD3D->Release();
        DialogTest::TearDown();
    }

    IDirect3D9* m_pD3D = nullptr;
};

TEST_F(MonitorDialogTest, TwoMonitorsOfOneScreenOfferTheMultiMonitorItemsAndOkStoresTheChoice)
{
    CSettingsDlg dialog(m_pD3D);
    WhenShown([&] {
        auto* monitor = dynamic_cast<Gtk::ComboBoxText*>(dialog.GetControl(CSettingsDlg::IdMonitor));
        ASSERT_NE(nullptr, monitor);
        EXPECT_TRUE(monitor->get_sensitive());
        std::vector<std::string> items;
        for (int i = 0;; ++i) {
            monitor->set_active(i);
            if (monitor->get_active_row_number() != i)
                break;
            items.push_back(monitor->get_active_text());
        }
        ASSERT_EQ(4u, items.size());
        EXPECT_EQ("Multi-monitor: " + items[0] + " master", items[2]);
        EXPECT_EQ("Multi-monitor: " + items[1] + " master", items[3]);
        monitor->set_active(3);
        EXPECT_FALSE(dialog.GetControl(CSettingsDlg::IdBlankScreens)->get_sensitive());
        dialog.response(Gtk::RESPONSE_OK);
    });
    dialog.ShowModal(0);
    EXPECT_EQ("2: 1", Stored("EnableMultiMonitorMode"));
    EXPECT_EQ("2: 1", Stored("CurMonitor"));
}

// Without a DRM device in sysfs (as under Xvfb on most machines) Mesa's renderer
// query still tells the memory, and the first run's quality follows it.
TEST_F(MonitorDialogTest, FirstRunQualityFollowsTheMemoryTheDriverReports)
{
    const std::uint64_t megabytes = QmGetVideoMemoryBytes(false) >> 20;
    EXPECT_GT(megabytes, 0u) << "neither sysfs nor the renderer query told the video memory";
    CSettingsDlg dialog(m_pD3D);
    WhenShown([&] { dialog.response(Gtk::RESPONSE_OK); });
    dialog.ShowModal(0);
    const bool high = megabytes > 256;
    EXPECT_EQ(high ? "2: 4" : "2: 0", Stored("GraphicsQuality"));
    EXPECT_EQ(high ? "2: 2" : "2: 0", Stored("AntialisingLevel"));
}

} // namespace
