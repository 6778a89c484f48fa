// A full-screen device that keeps a cursor, on a virtual X server: the window
// class's arrow becomes the device's cursor, and the X server shows that image
// over the renderer's window.
// Google Test before Xlib, whose macros (None) would break it.
#include <gtest/gtest.h>

#include "TestApplication.h"
#include "XServer.h"

#include <wingdi.h>

#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

class CursorApplication : public d3dapptest::TestApplication {
public:
    CursorApplication() { m_bShowCursor = 1; }
    // The settings choose full screen (the adapters' survey leaves windowed).
    HRESULT InitSettings() override
    {
        m_bWindowed = 0;
        return S_OK;
    }
};

// The system arrow as the device should show it: 32 x 32 ARGB, clear where its AND mask is set.
std::vector<unsigned long> ArrowImage()
{
    ICONINFO info = {};
    if (!GetIconInfo(LoadCursorA(nullptr, IDC_ARROW), &info))
        return {};
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO header = {};
    header.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -64, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<DWORD> mask(32 * 64);
    const int rows = GetDIBits(dc, info.hbmMask, 0, 64, mask.data(), &header, DIB_RGB_COLORS);
    DeleteDC(dc);
    DeleteObject(info.hbmMask);
    if (rows != 64)
        return {};
    std::vector<unsigned long> image(32 * 32);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = mask[i] ? 0ul : 0xFF000000ul | mask[i + 32 * 32];
    return image;
}

TEST(DeviceCursorRunTest, AFullScreenDeviceThatKeepsACursorShowsTheWindowClassArrow)
{
    d3dapptest::XServer server(800, 600);
    ASSERT_TRUE(server.Running());
    setenv("DISPLAY", server.Name().c_str(), 1);
    ASSERT_TRUE(QmInitWindowSystem());
    Display* display = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(nullptr, display);
    int event = 0, error = 0;
    ASSERT_TRUE(XFixesQueryExtension(display, &event, &error));
    XFixesCursorImage* before = XFixesGetCursorImage(display);
    ASSERT_NE(nullptr, before);
    const unsigned long serverCursor = before->cursor_serial;
    XFree(before);

    CursorApplication app;
    ASSERT_EQ(S_OK, app.Create(nullptr));
    ASSERT_FALSE(app.m_PresentParams.Windowed) << "a full-screen device";
    // The pointer over the renderer's window.
    RECT window = {};
    ASSERT_TRUE(GetWindowRect(app.m_hWnd, &window));
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, (window.left + window.right) / 2,
                 (window.top + window.bottom) / 2);
    XSync(display, False);

    const std::vector<unsigned long> arrow = ArrowImage();
    ASSERT_EQ(32u * 32u, arrow.size());
    XFixesCursorImage* shown = nullptr;
    for (int attempt = 0; attempt < 50; ++attempt) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        shown = XFixesGetCursorImage(display);
        if (shown && shown->cursor_serial != serverCursor && shown->width == 32)
            break;
        if (shown)
            XFree(shown);
        shown = nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(nullptr, shown) << "the X server never showed a 32 x 32 cursor";
    EXPECT_EQ(32, shown->height);
    EXPECT_EQ(0, shown->xhot);
    EXPECT_EQ(0, shown->yhot);
    int mismatches = 0;
    for (int i = 0; i < 32 * 32; ++i)
        if ((shown->pixels[i] & 0xFFFFFFFFul) != arrow[i] && ++mismatches < 5)
            ADD_FAILURE() << "pixel " << i % 32 << "," << i / 32 << ": " << std::hex << shown->pixels[i]
                          << " instead of " << arrow[i];
    EXPECT_EQ(0, mismatches);
    XFree(shown);

    app.CleanupDevice();
    DestroyWindow(app.m_hWnd);
    XCloseDisplay(display);
}

} // namespace
