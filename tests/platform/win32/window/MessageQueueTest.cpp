// The window layer without a display: windows as records, the message queue
// in order, WM_QUIT last, dispatch to the class's procedure, and the one
// headless monitor.
#include <windows.h>
#include <winuser.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <vector>

namespace {

std::vector<UINT> g_Received;

LRESULT CALLBACK RecordingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_Received.push_back(message);
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

class MessageQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        ASSERT_FALSE(QmInitWindowSystem());
        WNDCLASSA wndClass{};
        wndClass.lpfnWndProc = RecordingProc;
        wndClass.lpszClassName = "Recording Window";
        RegisterClassA(&wndClass);
        g_Received.clear();
        m_hWnd = CreateWindowExA(0, "recording window", "Title", WS_POPUP, 10, 20, 300, 200, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(nullptr, m_hWnd);
    }
    void TearDown() override
    {
        DestroyWindow(m_hWnd);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) { }
    }

    HWND m_hWnd = nullptr;
};

TEST_F(MessageQueueTest, HeadlessWindowKeepsItsRectangleAndStyle)
{
    EXPECT_EQ(std::vector<UINT>{WM_CREATE}, g_Received);
    RECT rect{}, client{};
    ASSERT_TRUE(GetWindowRect(m_hWnd, &rect));
    ASSERT_TRUE(GetClientRect(m_hWnd, &client));
    EXPECT_EQ(10, rect.left);
    EXPECT_EQ(220, rect.bottom);
    EXPECT_EQ(300, client.right);
    EXPECT_EQ(200, client.bottom);
    EXPECT_EQ(static_cast<LONG>(WS_POPUP), GetWindowLongA(m_hWnd, GWL_STYLE));
    ShowWindow(m_hWnd, SW_SHOW);
    EXPECT_EQ(static_cast<LONG>(WS_POPUP | WS_VISIBLE), GetWindowLongA(m_hWnd, GWL_STYLE));
    EXPECT_EQ(nullptr, QmGetSDLWindow(m_hWnd));
}

TEST_F(MessageQueueTest, PostedMessagesComeInOrderAndQuitComesLast)
{
    PostQuitMessage(7);
    PostMessageA(m_hWnd, WM_USER, 1, 0);
    PostMessageA(m_hWnd, WM_USER + 1, 2, 0);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(static_cast<UINT>(WM_USER), msg.message);
    std::vector<UINT> order;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(msg.message);
        if (msg.message == WM_QUIT) {
            EXPECT_EQ(7u, msg.wParam);
            break;
        }
        DispatchMessageA(&msg);
    }
    EXPECT_EQ((std::vector<UINT>{WM_USER, WM_USER + 1, WM_QUIT}), order);
    EXPECT_EQ((std::vector<UINT>{WM_CREATE, WM_USER, WM_USER + 1}), g_Received);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "WM_QUIT comes once";
}

TEST_F(MessageQueueTest, ClosingDestroysTheWindowThroughItsProcedure)
{
    SendMessageA(m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ((std::vector<UINT>{WM_CREATE, WM_CLOSE, WM_DESTROY}), g_Received);
    EXPECT_FALSE(IsWindow(m_hWnd));
    EXPECT_FALSE(PostMessageA(m_hWnd, WM_USER, 0, 0));
    m_hWnd = nullptr;
}

TEST_F(MessageQueueTest, TerminationSignalArrivesAsCloseToEveryTopLevelWindow)
{
    std::raise(SIGTERM);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m_hWnd, msg.hwnd);
    EXPECT_EQ(static_cast<UINT>(WM_CLOSE), msg.message);
    alarm(0); // the deadline for ending: this test process goes on
}

TEST_F(MessageQueueTest, OneHeadlessMonitorOnTheFirstDisplay)
{
    DISPLAY_DEVICEA display{};
    display.cb = sizeof(display);
    ASSERT_TRUE(EnumDisplayDevicesA(nullptr, 0, &display, 0));
    EXPECT_STREQ("\\\\.\\DISPLAY1", display.DeviceName);
    EXPECT_TRUE(display.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE);
    EXPECT_FALSE(EnumDisplayDevicesA(nullptr, 1, &display, 0));
    DEVMODEA mode{};
    ASSERT_TRUE(EnumDisplaySettingsA("\\\\.\\DISPLAY1", ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(1024u, mode.dmPelsWidth);
    EXPECT_EQ(60u, mode.dmDisplayFrequency);
    const RECT inside = {100, 100, 200, 200}, outside = {2000, 2000, 2100, 2100};
    EXPECT_EQ(reinterpret_cast<HMONITOR>(1), MonitorFromRect(&inside, MONITOR_DEFAULTTONULL));
    EXPECT_EQ(nullptr, MonitorFromRect(&outside, MONITOR_DEFAULTTONULL));
    EXPECT_EQ(reinterpret_cast<HMONITOR>(1), MonitorFromRect(&outside, MONITOR_DEFAULTTOPRIMARY));
}

} // namespace
