// Bitmaps, device contexts and icons that carry images: pixels read back as
// 32-bit rows in either row order, the refusals, icons that keep copies of
// their bitmaps, and the system's arrow cursor.
#include <windows.h>
#include <wingdi.h>
#include <winuser.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr DWORD kWhite = 0x00FFFFFF;

// Reads a whole bitmap of width x height; empty when refused.
std::vector<DWORD> Read(HBITMAP bitmap, LONG width, LONG height, UINT start = 0, UINT lines = 0)
{
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const LONG rows = height < 0 ? -height : height;
    std::vector<DWORD> pixels(static_cast<size_t>(width) * rows, 0xDEADBEEF);
    const int read =
        GetDIBits(memory, bitmap, start, lines ? lines : static_cast<UINT>(rows), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    pixels.resize(static_cast<size_t>(read > 0 ? read : 0) * width);
    return pixels;
}

// 3 x 2, 32 bits: row 0 (top) 1 2 3, row 1 4 5 6; the alpha byte is dropped on reading.
HBITMAP SmallColourBitmap()
{
    const DWORD bits[] = {0xFF000001, 0x00000002, 0x00000003, 0x00000004, 0x00000005, 0x80000006};
    return CreateBitmap(3, 2, 1, 32, bits);
}

TEST(IconsTest, BitmapsReadAs32BitRowsInTheHeadersOrder)
{
    HBITMAP colour = SmallColourBitmap();
    // 1 bit, 10 x 2 (rows padded to 2 bytes): the top row's first and tenth pixels set, the bottom row's second.
    const BYTE monoBits[] = {0x80, 0x40, 0x40, 0x00};
    HBITMAP mono = CreateBitmap(10, 2, 1, 1, monoBits);
    ASSERT_TRUE(colour && mono);

    BITMAP description = {};
    ASSERT_EQ(static_cast<int>(sizeof(BITMAP)), GetObjectA(mono, sizeof(description), &description));
    EXPECT_EQ(10, description.bmWidth);
    EXPECT_EQ(2, description.bmHeight);
    EXPECT_EQ(1, description.bmBitsPixel);

    struct Case {
        const char* what;
        HBITMAP bitmap;
        LONG width, height;
        UINT start, lines;
        std::vector<DWORD> expected;
    };
    std::vector<DWORD> monoBottomUp(20, 0), monoTopDown(20, 0);
    monoBottomUp[1] = monoBottomUp[10] = monoBottomUp[19] = kWhite;
    monoTopDown[0] = monoTopDown[9] = monoTopDown[11] = kWhite;
    const std::vector<Case> cases = {
        {"bottom-up", colour, 3, 2, 0, 2, {4, 5, 6, 1, 2, 3}},
        {"top-down", colour, 3, -2, 0, 2, {1, 2, 3, 4, 5, 6}},
        {"bottom-up, second scan line alone", colour, 3, 2, 1, 1, {1, 2, 3}},
        {"lines past the end are cut", colour, 3, -2, 1, 5, {4, 5, 6}},
        {"1 bit, bottom-up", mono, 10, 2, 0, 2, monoBottomUp},
        {"1 bit, top-down", mono, 10, -2, 0, 2, monoTopDown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Read(c.bitmap, c.width, c.height, c.start, c.lines)) << c.what;
    EXPECT_TRUE(DeleteObject(colour));
    EXPECT_TRUE(DeleteObject(mono));
}

TEST(IconsTest, ReadsOfWrongFormsAndDeadHandlesAreRefused)
{
    HBITMAP colour = SmallColourBitmap();
    HDC memory = CreateCompatibleDC(nullptr);
    ASSERT_NE(nullptr, memory);
    std::vector<DWORD> pixels(64);
    auto read = [&](HDC dc, HBITMAP bitmap, LONG width, LONG height, WORD bits) {
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, bits, BI_RGB, 0, 0, 0, 0, 0};
        return GetDIBits(dc, bitmap, 0, 2, pixels.data(), &info, DIB_RGB_COLORS);
    };
    EXPECT_EQ(2, read(memory, colour, 3, 2, 32));
    EXPECT_EQ(0, read(memory, colour, 4, 2, 32)) << "another width";
    EXPECT_EQ(0, read(memory, colour, 3, 3, 32)) << "another height";
    EXPECT_EQ(0, read(memory, colour, 3, 2, 24)) << "24 bits";
    EXPECT_EQ(0, read(nullptr, colour, 3, 2, 32)) << "no device context";
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_FALSE(DeleteDC(memory));
    HDC other = GetDC(nullptr);
    EXPECT_EQ(0, read(memory, colour, 3, 2, 32)) << "a deleted device context";
    EXPECT_TRUE(DeleteObject(colour));
    EXPECT_EQ(0, read(other, colour, 3, 2, 32)) << "a deleted bitmap";
    EXPECT_FALSE(DeleteObject(colour));
    EXPECT_EQ(0, GetObjectA(colour, sizeof(BITMAP), pixels.data()));
    EXPECT_EQ(nullptr, CreateBitmap(4, 4, 1, 8, nullptr)) << "only 1 and 32 bits a pixel";
    EXPECT_EQ(nullptr, CreateBitmap(0, 4, 1, 1, nullptr));
    EXPECT_EQ(1, ReleaseDC(nullptr, other));
    EXPECT_EQ(nullptr, GetDC(reinterpret_cast<HWND>(0x1234))) << "no such window";
}

TEST(IconsTest, AnIconKeepsItsOwnCopiesOfItsImages)
{
    const BYTE maskBits[] = {0x80, 0, 0x00, 0, 0x00, 0, 0x00, 0, 0x00, 0, 0x00, 0}; // 3 x 6: AND above XOR
    HBITMAP mask = CreateBitmap(3, 6, 1, 1, maskBits);
    ICONINFO made = {FALSE, 2, 1, mask, nullptr};
    HICON icon = CreateIconIndirect(&made);
    ASSERT_NE(nullptr, icon);
    DeleteObject(mask);

    for (int round = 0; round < 2; ++round) {
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        EXPECT_FALSE(info.fIcon);
        EXPECT_EQ(2u, info.xHotspot);
        EXPECT_EQ(1u, info.yHotspot);
        EXPECT_EQ(nullptr, info.hbmColor);
        const std::vector<DWORD> pixels = Read(info.hbmMask, 3, -6);
        ASSERT_EQ(18u, pixels.size());
        EXPECT_EQ(kWhite, pixels[0]);
        EXPECT_EQ(0u, pixels[1]);
        // The caller's copies: deleting them leaves the icon whole for the next round.
        EXPECT_TRUE(DeleteObject(info.hbmMask));
    }
    EXPECT_TRUE(DestroyIcon(icon));
    ICONINFO info = {};
    EXPECT_FALSE(GetIconInfo(icon, &info));
    EXPECT_FALSE(DestroyIcon(icon));
}

TEST(IconsTest, IconsWhoseImagesDoNotFitAreRefused)
{
    HBITMAP oddMask = CreateBitmap(4, 5, 1, 1, nullptr);
    HBITMAP mask = CreateBitmap(4, 4, 1, 1, nullptr);
    HBITMAP colour = CreateBitmap(4, 4, 1, 32, nullptr);
    HBITMAP tallColour = CreateBitmap(4, 8, 1, 32, nullptr);
    ICONINFO cases[] = {
        {TRUE, 0, 0, oddMask, nullptr}, // a monochrome mask of an odd height holds no two images
        {TRUE, 0, 0, mask, tallColour},
        {TRUE, 0, 0, nullptr, colour},
    };
    for (ICONINFO& info : cases)
        EXPECT_EQ(nullptr, CreateIconIndirect(&info));
    ICONINFO fits = {TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&fits);
    EXPECT_NE(nullptr, icon);
    DestroyIcon(icon);
    for (HBITMAP bitmap : {oddMask, mask, colour, tallColour})
        DeleteObject(bitmap);
    // The executable's icons are resource names without images.
    ICONINFO info = {};
    EXPECT_FALSE(GetIconInfo(LoadIconA(nullptr, MAKEINTRESOURCEA(100)), &info));
}

TEST(IconsTest, TheSystemArrowIsAMonochromeCursorWithItsTipAtTheHotSpot)
{
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(nullptr, arrow);
    EXPECT_EQ(arrow, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_TRUE(DestroyIcon(arrow)) << "the system's cursor is shared";
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(arrow, &info)) << "and stays";
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(0u, info.xHotspot);
    EXPECT_EQ(0u, info.yHotspot);
    EXPECT_EQ(nullptr, info.hbmColor);
    const std::vector<DWORD> pixels = Read(info.hbmMask, 32, -64);
    ASSERT_EQ(32u * 64u, pixels.size());
    auto andBit = [&](int x, int y) { return pixels[y * 32 + x] != 0; };
    auto xorBit = [&](int x, int y) { return pixels[(y + 32) * 32 + x] != 0; };
    EXPECT_FALSE(andBit(0, 0) || xorBit(0, 0)) << "a black tip";
    EXPECT_FALSE(andBit(1, 2)) << "white inside";
    EXPECT_TRUE(xorBit(1, 2));
    EXPECT_TRUE(andBit(31, 0) && andBit(0, 31) && andBit(31, 31)) << "clear around it";
    int opaque = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            opaque += andBit(x, y) ? 0 : 1;
    EXPECT_GT(opaque, 60);
    EXPECT_LT(opaque, 32 * 32 / 4);
    DeleteObject(info.hbmMask);
    EXPECT_EQ(nullptr, LoadCursorA(nullptr, MAKEINTRESOURCEA(1))) << "no other cursors";
}

} // namespace
