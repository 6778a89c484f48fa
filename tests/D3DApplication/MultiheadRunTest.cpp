// Monitors of one X screen as one adapter group, on a virtual X server whose
// wide screen is split into two RandR monitors: the adapters and monitors the
// layers report, and the framework's group device that draws on the chosen
// head and shows the same picture on the other.
// Google Test before Xlib, whose macros (None) would break it.
#include <gtest/gtest.h>

#include "TestApplication.h"
#include "XServer.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <d3d9.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// The smallest display modes the framework takes.
constexpr int kHeadWidth = 640, kHeadHeight = 480;
constexpr unsigned long kRed = 0xFF0000, kBlue = 0x0000FF;

class SplitScreenTest : public ::testing::Test {
protected:
    // One server for the process: SDL's video stays on the display it opened first.
    static d3dapptest::XServer& Server()
    {
        static d3dapptest::XServer server(2 * kHeadWidth, kHeadHeight);
        return server;
    }
    void SetUp() override
    {
        QM_REQUIRE_XVFB(Server());
        static const bool ready = [] {
            setenv("DISPLAY", Server().Name().c_str(), 1);
            return Server().SplitIntoMonitors(2) && QmInitWindowSystem();
        }();
        ASSERT_TRUE(ready);
    }
};

TEST_F(SplitScreenTest, EachMonitorIsAnAdapterOfOneGroup)
{
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(nullptr, d3d);
    ASSERT_EQ(2u, d3d->GetAdapterCount());
    for (UINT adapter = 0; adapter < 2; ++adapter) {
        SCOPED_TRACE(adapter);
        D3DCAPS9 caps{};
        ASSERT_EQ(D3D_OK, d3d->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps));
        EXPECT_EQ(2u, caps.NumberOfAdaptersInGroup);
        EXPECT_EQ(0u, caps.MasterAdapterOrdinal);
        EXPECT_EQ(adapter, caps.AdapterOrdinalInGroup);
        D3DDISPLAYMODE mode{};
        ASSERT_EQ(D3D_OK, d3d->GetAdapterDisplayMode(adapter, &mode));
        EXPECT_EQ(static_cast<UINT>(kHeadWidth), mode.Width);
        EXPECT_EQ(static_cast<UINT>(kHeadHeight), mode.Height);
        // A part of an output offers the one size it has.
        ASSERT_EQ(1u, d3d->GetAdapterModeCount(adapter, D3DFMT_X8R8G8B8));

        DISPLAY_DEVICEA device{};
        device.cb = sizeof(device);
        ASSERT_TRUE(EnumDisplayDevicesA(nullptr, adapter, &device, 0));
        DEVMODEA settings{};
        ASSERT_TRUE(EnumDisplaySettingsA(device.DeviceName, ENUM_CURRENT_SETTINGS, &settings));
        EXPECT_EQ(static_cast<LONG>(adapter) * kHeadWidth, settings.dmPosition.x);
        EXPECT_EQ(static_cast<DWORD>(kHeadWidth), settings.dmPelsWidth);
        DISPLAY_DEVICEA monitor{};
        monitor.cb = sizeof(monitor);
        ASSERT_TRUE(EnumDisplayDevicesA(device.DeviceName, 0, &monitor, 0));
        EXPECT_EQ("HEAD-" + std::to_string(adapter + 1), monitor.DeviceString);
    }
    DISPLAY_DEVICEA none{};
    none.cb = sizeof(none);
    EXPECT_FALSE(EnumDisplayDevicesA(nullptr, 2, &none, 0));
    d3d->Release();
}

std::vector<std::pair<HWND, UINT>> g_Activations;

LRESULT CALLBACK RecordActivation(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ACTIVATEAPP || message == WM_ACTIVATE)
        g_Activations.emplace_back(hWnd, message == WM_ACTIVATEAPP ? (wParam ? 1u : 0u) : (wParam ? 3u : 2u));
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

Window XWindowOf(HWND hWnd)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Window* sdl = QmGetSDLWindow(hWnd);
    return sdl && SDL_GetWindowWMInfo(sdl, &info) ? info.info.x11.window : 0;
}

// A window on each monitor, filling it; their messages go to RecordActivation.
void OpenHeadWindows(HWND (&heads)[2])
{
    WNDCLASSA wndClass{};
    wndClass.lpfnWndProc = RecordActivation;
    wndClass.lpszClassName = "Head Window";
    RegisterClassA(&wndClass);
    for (int i = 0; i < 2; ++i)
        heads[i] = CreateWindowExA(0, "Head Window", "Head", WS_POPUP | WS_VISIBLE, i * kHeadWidth, 0, kHeadWidth,
                                   kHeadHeight, nullptr, nullptr, nullptr, nullptr);
}

// Gives the focus to an X window and lets the layer turn what followed into messages.
void Focus(Display* display, Window window)
{
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
}

// With one window per monitor, the focus moving between them must not read as
// another program taking the foreground, which ends a screensaver run.
TEST_F(SplitScreenTest, FocusMovingBetweenOurWindowsKeepsTheApplicationActive)
{
    HWND heads[2];
    OpenHeadWindows(heads);
    for (HWND head : heads)
        ASSERT_NE(0u, XWindowOf(head));
    Display* display = XOpenDisplay(Server().Name().c_str());
    ASSERT_NE(nullptr, display);
    Focus(display, XWindowOf(heads[0]));
    g_Activations.clear();
    Focus(display, XWindowOf(heads[1]));
    const std::pair<HWND, UINT> lost = {heads[0], 2u}, gained = {heads[1], 3u};
    EXPECT_NE(std::find(g_Activations.begin(), g_Activations.end(), lost), g_Activations.end());
    EXPECT_NE(std::find(g_Activations.begin(), g_Activations.end(), gained), g_Activations.end());
    for (const auto& activation : g_Activations)
        EXPECT_NE(0u, activation.second) << "the application was deactivated";

    // Another program's window taking the focus does deactivate it.
    const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(display, other);
    XSync(display, False);
    g_Activations.clear();
    Focus(display, other);
    const std::pair<HWND, UINT> headDeactivated = {heads[1], 0u};
    EXPECT_NE(std::find(g_Activations.begin(), g_Activations.end(), headDeactivated), g_Activations.end());
    XCloseDisplay(display);
    for (HWND head : heads)
        DestroyWindow(head);
}

// Each head cleared to its own colour through its own back buffer, then presented.
void ClearEachHead(IDirect3DDevice9* device, const unsigned long (&colours)[2])
{
    for (UINT head = 0; head < 2; ++head) {
        IDirect3DSurface9* backBuffer = nullptr;
        ASSERT_EQ(D3D_OK, device->GetBackBuffer(head, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer));
        ASSERT_EQ(D3D_OK, device->SetRenderTarget(0, backBuffer));
        backBuffer->Release();
        ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000 | colours[head], 1.0f, 0));
    }
    ASSERT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
}

// Both heads show their colours, within a few presents.
bool HeadsShow(IDirect3DDevice9* device, const unsigned long (&colours)[2], d3dapptest::XServer& server)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        ClearEachHead(device, colours);
        if (server.Pixel(kHeadWidth / 2, kHeadHeight / 2) == colours[0] &&
            server.Pixel(kHeadWidth + kHeadWidth / 2, kHeadHeight / 2) == colours[1])
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The framework resets its group device with the first head's parameters (before
// it ends, to start the settings program): the other head lives on and shows.
TEST_F(SplitScreenTest, AfterAResetEveryHeadOfTheGroupDeviceShows)
{
    HWND heads[2];
    OpenHeadWindows(heads);
    D3DPRESENT_PARAMETERS params[2] = {};
    for (int i = 0; i < 2; ++i) {
        params[i].BackBufferWidth = kHeadWidth;
        params[i].BackBufferHeight = kHeadHeight;
        params[i].BackBufferFormat = D3DFMT_X8R8G8B8;
        params[i].BackBufferCount = 1;
        params[i].SwapEffect = D3DSWAPEFFECT_DISCARD;
        params[i].hDeviceWindow = heads[i];
        params[i].Windowed = TRUE;
        params[i].PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    }
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(nullptr, d3d);
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(D3D_OK,
              d3d->CreateDevice(0, D3DDEVTYPE_HAL, heads[0],
                                D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_ADAPTERGROUP_DEVICE, params, &device));
    EXPECT_TRUE(HeadsShow(device, {kRed, kBlue}, Server())) << "before the reset";
    D3DPRESENT_PARAMETERS first = params[0];
    ASSERT_EQ(D3D_OK, device->Reset(&first));
    EXPECT_EQ(2u, device->GetNumberOfSwapChains());
    EXPECT_TRUE(HeadsShow(device, {kBlue, kRed}, Server())) << "after the reset";
    device->Release();
    d3d->Release();
    for (HWND head : heads)
        DestroyWindow(head);
}

// Blue with a red left half: a head that shows it got the copy, where a clear of its own would be one colour.
class MultiheadApplication : public d3dapptest::TestApplication {
public:
    explicit MultiheadApplication(DWORD monitor)
    {
        m_bMultihead = 1;
        m_dwCurrentMonitor = monitor;
        // The first monitor's window starts at this size (the survey leaves a windowed choice).
        m_dwWindowWidth = kHeadWidth;
        m_dwWindowHeight = kHeadHeight;
    }
    HRESULT InitSettings() override
    {
        m_bWindowed = 0;
        return S_OK;
    }
    HRESULT Render() override
    {
        m_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000 | kBlue, 1.0f, 0);
        const D3DRECT left = {0, 0, kHeadWidth / 2, kHeadHeight};
        m_pd3dDevice->Clear(1, &left, D3DCLEAR_TARGET, 0xFF000000 | kRed, 1.0f, 0);
        return S_OK;
    }
};

class GroupDeviceTest : public SplitScreenTest, public ::testing::WithParamInterface<DWORD> { };

TEST_P(GroupDeviceTest, TheChosenHeadsPictureShowsOnBothHeads)
{
    MultiheadApplication app(GetParam());
    d3dapptest::LogMark mark;
    ASSERT_EQ(S_OK, app.Create(nullptr));
    ASSERT_TRUE(app.m_bMultihead) << mark.Since();
    EXPECT_EQ(std::string::npos, mark.Since().find("Failed to create multihead device")) << mark.Since();
    EXPECT_EQ(2u, app.m_pd3dDevice->GetNumberOfSwapChains());
    // The group has no depth buffer of its own: the framework gives it one of a head's size.
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(D3D_OK, app.m_pd3dDevice->GetDepthStencilSurface(&depth));
    D3DSURFACE_DESC desc{};
    depth->GetDesc(&desc);
    depth->Release();
    EXPECT_EQ(static_cast<UINT>(kHeadWidth), desc.Width);
    EXPECT_EQ(static_cast<UINT>(kHeadHeight), desc.Height);

    bool shown = false;
    for (int attempt = 0; attempt < 50 && !shown; ++attempt) {
        ASSERT_EQ(S_OK, app.RenderFrame());
        app.PresentFrame();
        shown = true;
        for (int head = 0; head < 2; ++head) {
            const int x = head * kHeadWidth;
            shown = shown && Server().Pixel(x + kHeadWidth / 4, kHeadHeight / 2) == kRed &&
                    Server().Pixel(x + 3 * kHeadWidth / 4, kHeadHeight / 2) == kBlue;
        }
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (int head = 0; head < 2; ++head) {
        SCOPED_TRACE(head);
        const int x = head * kHeadWidth;
        EXPECT_EQ(kRed, Server().Pixel(x + kHeadWidth / 4, kHeadHeight / 2));
        EXPECT_EQ(kBlue, Server().Pixel(x + 3 * kHeadWidth / 4, kHeadHeight / 2));
    }
    app.CleanupDevice();
    DestroyWindow(app.m_hWnd);
}

INSTANTIATE_TEST_SUITE_P(CurrentMonitor, GroupDeviceTest, ::testing::Values(0u, 1u));

} // namespace
