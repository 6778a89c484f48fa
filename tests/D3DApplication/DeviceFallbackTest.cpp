// The device-creation chain against a device factory that refuses what a table says.
#include "FakeDirect3D9.h"
#include "TestApplication.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using d3dapptest::FakeAdapter;
using d3dapptest::FakeDirect3D9;

struct Attempt {
    UINT width, height;
    D3DFORMAT format;
    BOOL windowed;
    UINT interval;
    D3DSWAPEFFECT swapEffect;
};

// Refuses (with the result returned) the configurations its rule names; accepts the rest
// without making a device.
class RefusingApplication : public d3dapptest::TestApplication {
public:
    std::function<HRESULT(const D3DPRESENT_PARAMETERS&)> rule;
    std::vector<Attempt> attempts;

protected:
    HRESULT CreateDeviceAttempt(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS* params) override
    {
        attempts.push_back({params->BackBufferWidth, params->BackBufferHeight, params->BackBufferFormat,
                            params->Windowed, params->PresentationInterval, params->SwapEffect});
        return rule(*params);
    }
};

struct FallbackCase {
    const char* name;
    std::function<HRESULT(const D3DPRESENT_PARAMETERS&)> rule;
    HRESULT result;
    std::vector<Attempt> attempts;
    const char* logged; // a line the chain must have written, or null
};

constexpr UINT kImmediate = D3DPRESENT_INTERVAL_IMMEDIATE;
constexpr UINT kOne = D3DPRESENT_INTERVAL_ONE;

const Attempt kFullScreenImmediate{1280, 1024, D3DFMT_X8R8G8B8, FALSE, kImmediate, D3DSWAPEFFECT_DISCARD};
const Attempt kFullScreenOne{1280, 1024, D3DFMT_X8R8G8B8, FALSE, kOne, D3DSWAPEFFECT_DISCARD};
const Attempt kWindowedOne{1280, 1024, D3DFMT_X8R8G8B8, TRUE, kOne, D3DSWAPEFFECT_DISCARD};
const Attempt kSmall{640, 480, D3DFMT_R5G6B5, TRUE, kOne, D3DSWAPEFFECT_COPY};

bool operator==(const Attempt& a, const Attempt& b)
{
    return a.width == b.width && a.height == b.height && a.format == b.format && a.windowed == b.windowed &&
           a.interval == b.interval && a.swapEffect == b.swapEffect;
}

void PrintTo(const Attempt& a, std::ostream* os)
{
    *os << a.width << "x" << a.height << " fmt " << a.format << (a.windowed ? " windowed" : " full") << " interval "
        << a.interval << " swap " << a.swapEffect;
}

const std::vector<FallbackCase> kCases = {
    {"AcceptedAtOnce", [](const D3DPRESENT_PARAMETERS&) { return S_OK; }, S_OK, {kFullScreenImmediate}, nullptr},
    {"ImmediatePresentationRefused",
     [](const D3DPRESENT_PARAMETERS& p) { return p.PresentationInterval == kImmediate ? D3DERR_NOTAVAILABLE : S_OK; },
     S_OK,
     {kFullScreenImmediate, kFullScreenOne},
     "       Trying to create device with D3DPRESENT_INTERVAL_ONE\n"},
    {"FullScreenRefused",
     [](const D3DPRESENT_PARAMETERS& p) {
         return !p.Windowed || p.PresentationInterval == kImmediate ? D3DERR_NOTAVAILABLE : S_OK;
     },
     S_OK,
     {kFullScreenImmediate, kFullScreenOne, kWindowedOne},
     "       Trying to create device in windowed mode\n"},
    {"OnlySixteenBitsAtVgaSize",
     [](const D3DPRESENT_PARAMETERS& p) { return p.BackBufferWidth == 640 ? S_OK : D3DERR_NOTAVAILABLE; },
     S_OK,
     {kFullScreenImmediate, kFullScreenOne, kWindowedOne, kSmall},
     "       Trying to create device in 640x480x16 mode\n"},
    {"LostDeviceEndsTheChain",
     [](const D3DPRESENT_PARAMETERS&) { return D3DERR_DEVICELOST; },
     D3DERR_DEVICELOST,
     {kFullScreenImmediate},
     nullptr},
    {"EverythingRefused",
     [](const D3DPRESENT_PARAMETERS&) { return D3DERR_NOTAVAILABLE; },
     D3DERR_NOTAVAILABLE,
     {kFullScreenImmediate, kFullScreenOne, kWindowedOne, kSmall},
     "ERROR: Failed to create device D3DERR_NOTAVAILABLE\n"},
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class DeviceFallbackTest : public ::testing::TestWithParam<FallbackCase> { };

TEST_P(DeviceFallbackTest, AttemptsFollowTheChain)
{
    const FallbackCase& c = GetParam();
    FakeDirect3D9 d3d;
    FakeAdapter adapter;
    adapter.modes = {{640, 480, 60, D3DFMT_R5G6B5}, {1280, 1024, 60, D3DFMT_X8R8G8B8}};
    d3d.adapters = {adapter};
    RefusingApplication app;
    app.m_pD3D = &d3d;
    ASSERT_EQ(S_OK, app.EnumerateAdapters());
    D3DDeviceInfo& device = app.m_Adapters[0].devices[0];
    ASSERT_EQ(1u, device.dwCurrentMode); // the desktop's 1280 x 1024
    app.m_bWindowed = FALSE;
    app.m_PresentParams = {};
    app.m_PresentParams.BackBufferWidth = 1280;
    app.m_PresentParams.BackBufferHeight = 1024;
    app.m_PresentParams.BackBufferFormat = D3DFMT_X8R8G8B8;
    app.m_PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    app.m_PresentParams.PresentationInterval = kImmediate;
    app.m_pPresentParams = &app.m_PresentParams;
    app.rule = c.rule;

    d3dapptest::LogMark mark;
    EXPECT_EQ(c.result, app.CreateDeviceWithFallbacks());
    EXPECT_EQ(c.attempts, app.attempts);
    if (c.logged) {
        EXPECT_NE(std::string::npos, mark.Since().find(c.logged)) << mark.Since();
    }
    if (c.attempts.back() == kSmall && SUCCEEDED(c.result)) {
        EXPECT_EQ(app.FindDisplayModeIndex(0, 640, 480, 0, D3DFMT_R5G6B5), device.dwCurrentMode);
    }
    app.m_pD3D = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceFallbackTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FallbackCase>& info) { return info.param.name; });

} // namespace
