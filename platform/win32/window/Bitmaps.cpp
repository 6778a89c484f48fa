// Bitmaps in memory and the device contexts their pixels are read through.
// Handles point at records this file keeps; a handle it does not hold is refused.
#include "GdiObjects.h"
#include "WindowTable.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

struct HDC__ {
    HWND window = nullptr; // null: the screen or a memory context
    // Tells the two kinds of context apart when they are given back: ReleaseDC refuses a memory
    // context, DeleteDC one from GetDC.
    bool memory = false;
};

namespace {

// Guards both maps. It is not recursive, so a function holding it must not call Keep, KeepContext,
// FindBitmap or ContextLives.
std::mutex g_Mutex;
// The key is the record's own address, which is also the handle; unique_ptr keeps that address
// stable when the map rehashes.
std::unordered_map<const HBITMAP__*, std::unique_ptr<HBITMAP__>> g_Bitmaps;
std::unordered_map<const HDC__*, std::unique_ptr<HDC__>> g_Contexts;

// Bytes per row, rounded up to whole 16-bit words: 17 pixels at 1 bit give (17 + 15) / 16 * 2 = 4
// bytes.
int StrideFor(int width, int bitsPerPixel) { return (width * bitsPerPixel + 15) / 16 * 2; }

HBITMAP Keep(std::unique_ptr<HBITMAP__> bitmap)
{
    std::lock_guard lock(g_Mutex);
    // Read before the move below empties the pointer.
    HBITMAP handle = bitmap.get();
    g_Bitmaps.emplace(handle, std::move(bitmap));
    return handle;
}

HDC KeepContext(HWND window, bool memory)
{
    auto context = std::make_unique<HDC__>();
    context->window = window;
    context->memory = memory;
    std::lock_guard lock(g_Mutex);
    HDC handle = context.get();
    g_Contexts.emplace(handle, std::move(context));
    return handle;
}

bool ForgetContext(HDC dc, bool memory)
{
    std::lock_guard lock(g_Mutex);
    auto found = g_Contexts.find(dc);
    if (found == g_Contexts.end() || found->second->memory != memory)
        return false;
    g_Contexts.erase(found);
    return true;
}

bool ContextLives(HDC dc)
{
    std::lock_guard lock(g_Mutex);
    return g_Contexts.count(dc) != 0;
}

// One pixel as 0x00RRGGBB.
DWORD PixelAt(const HBITMAP__& bitmap, int x, int y)
{
    const BYTE* row = bitmap.bits.data() + static_cast<size_t>(y) * bitmap.stride;
    // The leftmost pixel is the highest bit of its byte: x = 10 tests 0x20 in row[1].
    if (bitmap.bitsPerPixel == 1)
        return (row[x / 8] & (0x80 >> (x % 8))) ? 0x00FFFFFFu : 0u;
    DWORD pixel;
    std::memcpy(&pixel, row + x * 4, 4);
    // Drops the top byte, so alpha never reaches the caller.
    return pixel & 0x00FFFFFFu;
}

} // namespace

namespace qmwindow {

// The map still owns the record: the pointer is good only until DeleteObject is called on that
// handle.
const HBITMAP__* FindBitmap(HBITMAP bitmap)
{
    std::lock_guard lock(g_Mutex);
    auto found = g_Bitmaps.find(bitmap);
    return found == g_Bitmaps.end() ? nullptr : found->second.get();
}

// The copy gets a handle of its own, so either bitmap can be deleted without the other. FindBitmap
// has let go of the lock by the time Keep takes it.
HBITMAP CopyBitmap(HBITMAP bitmap)
{
    const HBITMAP__* source = FindBitmap(bitmap);
    return source ? Keep(std::make_unique<HBITMAP__>(*source)) : nullptr;
}

} // namespace qmwindow

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    // PixelAt knows only these two depths and treats whatever is not 1 bit as 4 bytes per pixel.
    if (width <= 0 || height <= 0 || planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = std::make_unique<HBITMAP__>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = static_cast<int>(bitsPerPixel);
    bitmap->stride = StrideFor(width, bitmap->bitsPerPixel);
    // Zeroed first, so a bitmap made without bits is black. Given bits must cover stride * height
    // bytes, with rows padded as StrideFor does.
    bitmap->bits.assign(static_cast<size_t>(bitmap->stride) * height, 0);
    if (bits)
        std::memcpy(bitmap->bits.data(), bits, bitmap->bits.size());
    return Keep(std::move(bitmap));
}

int GetObjectA(HGDIOBJ object, int size, LPVOID out)
{
    const HBITMAP__* bitmap = qmwindow::FindBitmap(static_cast<HBITMAP>(object));
    if (!bitmap)
        return 0;
    // Without a buffer the caller just learns the size it needs.
    if (!out)
        return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP)))
        return 0;
    BITMAP description = {
        0, bitmap->width, bitmap->height, bitmap->stride, 1, static_cast<WORD>(bitmap->bitsPerPixel), nullptr};
    std::memcpy(out, &description, sizeof(description));
    return sizeof(BITMAP);
}

BOOL DeleteObject(HGDIOBJ object)
{
    std::lock_guard lock(g_Mutex);
    // The handle serves only as a key and is not dereferenced, so an unknown or already deleted
    // one gives FALSE.
    return g_Bitmaps.erase(static_cast<const HBITMAP__*>(object)) ? TRUE : FALSE;
}

HDC GetDC(HWND hWnd)
{
    if (hWnd && !qmwindow::FindWindow(hWnd))
        return nullptr;
    // Every call makes a new record, even for the same window, and each one stays until its own
    // ReleaseDC.
    return KeepContext(hWnd, false);
}

int ReleaseDC(HWND, HDC dc) { return ForgetContext(dc, false) ? 1 : 0; }

HDC CreateCompatibleDC(HDC dc)
{
    if (dc && !ContextLives(dc))
        return nullptr;
    return KeepContext(nullptr, true);
}

BOOL DeleteDC(HDC dc) { return ForgetContext(dc, true) ? TRUE : FALSE; }

// Converts rows to 32-bit pixels. The context only has to be a live one; the pixels come from the
// bitmap's record.
int GetDIBits(HDC dc, HBITMAP handle, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage)
{
    const HBITMAP__* bitmap = qmwindow::FindBitmap(handle);
    if (!bitmap || !ContextLives(dc) || !info || usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& header = info->bmiHeader;
    // A query: fills in the header and copies nothing. The positive height it reports means
    // bottom-up rows if the header is passed back unchanged.
    if (!bits) {
        header = {sizeof(BITMAPINFOHEADER),
                  bitmap->width,
                  bitmap->height,
                  1,
                  32,
                  BI_RGB,
                  static_cast<DWORD>(bitmap->width * bitmap->height * 4),
                  0,
                  0,
                  0,
                  0};
        return bitmap->height;
    }
    const bool bottomUp = header.biHeight > 0;
    const LONG height = bottomUp ? header.biHeight : -header.biHeight;
    // No scaling or depth choice: the header must match the bitmap's size. Keeping start below
    // height also stops the subtraction below from wrapping.
    if (header.biBitCount != 32 || header.biCompression != BI_RGB || header.biPlanes != 1 ||
        header.biWidth != bitmap->width || height != bitmap->height || start >= static_cast<UINT>(height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const UINT count = std::min<UINT>(lines, static_cast<UINT>(height) - start);
    DWORD* out = static_cast<DWORD*>(bits);
    for (UINT line = 0; line < count; ++line) {
        const UINT scan = start + line;
        // Scan 0 of a bottom-up image is the bitmap's last row: with height 10, scan 0 reads y = 9
        // and scan 9 reads y = 0.
        const int y = bottomUp ? static_cast<int>(height - 1 - scan) : static_cast<int>(scan);
        for (int x = 0; x < bitmap->width; ++x)
            *out++ = PixelAt(*bitmap, x, y);
    }
    return static_cast<int>(count);
}
