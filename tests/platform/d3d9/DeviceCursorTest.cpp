// The device cursor's checks on a headless device: the image it takes, the
// ones it refuses, and the visibility it reports.
#include "D3D9TestDevice.h"

namespace {

class DeviceCursor : public d3d9test::DeviceTest {
protected:
    // D3DERR_INVALIDCALL when the surface cannot even be made.
    HRESULT SetCursor(UINT width, UINT height, D3DFORMAT format, UINT x, UINT y)
    {
        IDirect3DSurface9* image = nullptr;
        // Folding a failed creation into the same code lets a case count as refused whether the
        // surface or the cursor call turns it down.
        if (FAILED(m_pDevice->CreateOffscreenPlainSurface(width, height, format, D3DPOOL_SCRATCH, &image, nullptr)))
            return D3DERR_INVALIDCALL;
        // The result is kept until the image is released, so a refusal leaks no reference into
        // TearDown's count.
        const HRESULT hr = m_pDevice->SetCursorProperties(x, y, image);
        image->Release();
        return hr;
    }
};

TEST_F(DeviceCursor, TakesAnArgbImageSmallerThanTheModeWithItsHotSpotInside)
{
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(D3D_OK, m_pDevice->GetDisplayMode(0, &mode));
    struct Case {
        const char* what;
        UINT width, height;
        D3DFORMAT format;
        UINT x, y;
        HRESULT expected;
    };
    // Hot spots count from 0, so 31 is the last valid one in 32 pixels and 32 is outside. Width
    // and height must be strictly below the mode's, hence the cases that equal them.
    const Case cases[] = {
        {"32 x 32, hot spot at the far corner", 32, 32, D3DFMT_A8R8G8B8, 31, 31, D3D_OK},
        {"not square", 16, 8, D3DFMT_A8R8G8B8, 0, 7, D3D_OK},
        {"without alpha", 32, 32, D3DFMT_X8R8G8B8, 0, 0, D3DERR_INVALIDCALL},
        {"hot spot right of the image", 32, 32, D3DFMT_A8R8G8B8, 32, 0, D3DERR_INVALIDCALL},
        {"hot spot below the image", 32, 32, D3DFMT_A8R8G8B8, 0, 32, D3DERR_INVALIDCALL},
        {"as wide as the mode", mode.Width, 4, D3DFMT_A8R8G8B8, 0, 0, D3DERR_INVALIDCALL},
        {"as high as the mode", 4, mode.Height, D3DFMT_A8R8G8B8, 0, 0, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, SetCursor(c.width, c.height, c.format, c.x, c.y)) << c.what;
    // Called directly, because the helper above passes on a real surface.
    EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetCursorProperties(0, 0, nullptr));
}

TEST_F(DeviceCursor, ShowCursorAnswersWhetherItWasShown)
{
    ASSERT_EQ(D3D_OK, SetCursor(32, 32, D3DFMT_A8R8G8B8, 0, 0));
    // The answer is the visibility before the call. The first FALSE shows that setting an image
    // does not show the cursor by itself; each repeated call then reports what the one before it
    // set.
    EXPECT_FALSE(m_pDevice->ShowCursor(TRUE));
    EXPECT_TRUE(m_pDevice->ShowCursor(TRUE));
    EXPECT_TRUE(m_pDevice->ShowCursor(FALSE));
    EXPECT_FALSE(m_pDevice->ShowCursor(FALSE));
}

} // namespace
