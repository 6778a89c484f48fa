// The device cursor made from an icon's images, against a device that keeps
// what it is given: a monochrome cursor's mask halves, a colour icon's two
// bitmaps, and what each failure returns and leaves behind.
#include "DisplayUtils.h"
#include "RecordingDevice.h"

#include <wingdi.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// An image in memory that the device hands out as a plain surface.
class CFakeSurface : public CFakeUnknown<IDirect3DSurface9> {
public:
    CFakeSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool)
        : m_Pixels(static_cast<size_t>(width) * height, 0xDEADBEEF)
    {
        m_Desc.Width = width;
        m_Desc.Height = height;
        m_Desc.Format = format;
        m_Desc.Pool = pool;
    }
    HRESULT GetDevice(IDirect3DDevice9**) override { return D3D_OK; }
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override { }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetContainer(REFIID, void**) override { return E_NOINTERFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override
    {
        *desc = m_Desc;
        return D3D_OK;
    }
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT*, DWORD) override
    {
        locked->pBits = m_Pixels.data();
        locked->Pitch = static_cast<INT>(m_Desc.Width * 4);
        return D3D_OK;
    }
    HRESULT UnlockRect() override { return D3D_OK; }

    D3DSURFACE_DESC m_Desc{};
    std::vector<DWORD> m_Pixels;
};

// Keeps the cursor image it is given, as it stands when given.
class CCursorDevice : public CRecordingDevice {
public:
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE*) override
    {
        if (FAILED(m_hrCreate))
            return m_hrCreate;
        *surface = new CFakeSurface(width, height, format, pool);
        return D3D_OK;
    }
    HRESULT SetCursorProperties(UINT x, UINT y, IDirect3DSurface9* surface) override
    {
        m_bGiven = true;
        m_HotSpot = {static_cast<LONG>(x), static_cast<LONG>(y)};
        m_Given = *static_cast<CFakeSurface*>(surface);
        return m_hrSetCursor;
    }

    HRESULT m_hrCreate = D3D_OK;
    HRESULT m_hrSetCursor = D3D_OK;
    bool m_bGiven = false;
    POINT m_HotSpot{};
    CFakeSurface m_Given{0, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT};
};

// A 1-bit bitmap of width x height whose pixel (x, y) is set where the rule says.
template <typename Rule>
HBITMAP MonoBitmap(int width, int height, Rule rule)
{
    const int stride = (width + 15) / 16 * 2;
    std::vector<BYTE> bits(static_cast<size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (rule(x, y))
                bits[y * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    return CreateBitmap(width, height, 1, 1, bits.data());
}

class DeviceCursorTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(1, FakeObjectCount) << "every made surface was released; the copy remains"; }
    CCursorDevice m_Device;
};

// Clear pixels are 0; the others are the XOR image's black or white, opaque.
TEST_F(DeviceCursorTest, AMonochrome32x64CursorGivesA32x32ImageFromItsTwoHalves)
{
    auto andBit = [](int x, int y) { return (x + 2 * y) % 7 == 0; };
    auto xorBit = [](int x, int y) { return (x * y) % 5 < 2; };
    HBITMAP mask = MonoBitmap(32, 64, [&](int x, int y) { return y < 32 ? andBit(x, y) : xorBit(x, y - 32); });
    ICONINFO made = {FALSE, 5, 7, mask, nullptr};
    HICON cursor = CreateIconIndirect(&made);
    DeleteObject(mask);

    ASSERT_EQ(S_OK, SetDeviceCursorFromIcon(&m_Device, cursor));
    ASSERT_TRUE(m_Device.m_bGiven);
    const CFakeSurface& image = m_Device.m_Given;
    EXPECT_EQ(32u, image.m_Desc.Width);
    EXPECT_EQ(32u, image.m_Desc.Height);
    EXPECT_EQ(D3DFMT_A8R8G8B8, image.m_Desc.Format);
    EXPECT_EQ(D3DPOOL_SCRATCH, image.m_Desc.Pool);
    EXPECT_EQ(5, m_Device.m_HotSpot.x);
    EXPECT_EQ(7, m_Device.m_HotSpot.y);
    int mismatches = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const DWORD expected = andBit(x, y) ? 0u : xorBit(x, y) ? 0xFFFFFFFFu : 0xFF000000u;
            if (image.m_Pixels[y * 32 + x] != expected && ++mismatches < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << image.m_Pixels[y * 32 + x]
                              << " instead of " << expected;
        }
    EXPECT_EQ(0, mismatches);
    DestroyIcon(cursor);
}

TEST_F(DeviceCursorTest, AColourIconTakesItsColoursOpaqueWhereTheMaskIsClear)
{
    // 3 x 2; the colour bitmap's own alpha does not count.
    const DWORD colours[] = {0x00112233, 0x80445566, 0xFF778899, 0x00AABBCC, 0x12DDEEFF, 0x00010203};
    HBITMAP colour = CreateBitmap(3, 2, 1, 32, colours);
    HBITMAP mask = MonoBitmap(3, 2, [](int x, int y) { return x == 1 && y == 0; });
    ICONINFO made = {TRUE, 2, 1, mask, colour};
    HICON icon = CreateIconIndirect(&made);
    DeleteObject(mask);
    DeleteObject(colour);

    ASSERT_EQ(S_OK, SetDeviceCursorFromIcon(&m_Device, icon));
    const CFakeSurface& image = m_Device.m_Given;
    EXPECT_EQ(3u, image.m_Desc.Width);
    EXPECT_EQ(2u, image.m_Desc.Height);
    EXPECT_EQ((std::vector<DWORD>{0xFF112233, 0, 0xFF778899, 0xFFAABBCC, 0xFFDDEEFF, 0xFF010203}), image.m_Pixels);
    EXPECT_EQ(2, m_Device.m_HotSpot.x);
    EXPECT_EQ(1, m_Device.m_HotSpot.y);
    DestroyIcon(icon);
}

TEST_F(DeviceCursorTest, FailuresReturnTheirCodes)
{
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    struct Case {
        const char* what;
        HICON icon;
        HRESULT create, setCursor, expected;
        bool given;
    };
    const Case cases[] = {
        {"an icon without images", LoadIconA(nullptr, MAKEINTRESOURCEA(100)), D3D_OK, D3D_OK, E_FAIL, false},
        {"no icon", nullptr, D3D_OK, D3D_OK, E_FAIL, false},
        {"no surface", arrow, D3DERR_OUTOFVIDEOMEMORY, D3D_OK, D3DERR_OUTOFVIDEOMEMORY, false},
        {"the cursor refused", arrow, D3D_OK, D3DERR_INVALIDCALL, D3DERR_INVALIDCALL, true},
        {"the arrow", arrow, D3D_OK, D3D_OK, S_OK, true},
    };
    for (const Case& c : cases) {
        m_Device.m_hrCreate = c.create;
        m_Device.m_hrSetCursor = c.setCursor;
        m_Device.m_bGiven = false;
        EXPECT_EQ(c.expected, SetDeviceCursorFromIcon(&m_Device, c.icon)) << c.what;
        EXPECT_EQ(c.given, m_Device.m_bGiven) << c.what;
    }
    EXPECT_EQ(32u, m_Device.m_Given.m_Desc.Width);
    EXPECT_EQ(32u, m_Device.m_Given.m_Desc.Height);
    EXPECT_EQ(0u, m_Device.m_Given.m_Pixels[31]) << "clear beside the tip";
    EXPECT_EQ(0xFF000000u, m_Device.m_Given.m_Pixels[0]) << "the black tip";
}

} // namespace
