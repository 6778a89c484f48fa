// Icons and cursors that carry their images, and the system's arrow cursor.
#include "GdiObjects.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

struct HICON__ {
    ICONINFO info = {}; // the icon's own bitmaps
    bool shared = false; // the system's: never destroyed
};

namespace {

std::mutex g_Mutex;
std::unordered_map<const HICON__*, std::unique_ptr<HICON__>> g_Icons;

// The arrow, 32 x 32 with its tip at (0, 0): 'X' black, '.' white, the rest clear.
// clang-format off
constexpr const char* kArrow[] = {
    "X",
    "XX",
    "X.X",
    "X..X",
    "X...X",
    "X....X",
    "X.....X",
    "X......X",
    "X.......X",
    "X........X",
    "X.........X",
    "X......XXXXX",
    "X...X..X",
    "X..XX..X",
    "X.X  X..X",
    "XX   X..X",
    "X     X..X",
    "      X..X",
    "       X..X",
    "       X..X",
    "        XX",
};
// clang-format on
constexpr int kArrowSize = 32;

// A monochrome cursor's mask bitmap: the AND mask (1 where clear) above the XOR image (1 where white).
HBITMAP MakeArrowMask()
{
    constexpr int stride = kArrowSize / 8;
    std::vector<BYTE> bits(static_cast<size_t>(stride) * kArrowSize * 2, 0xFF);
    std::fill(bits.begin() + stride * kArrowSize, bits.end(), 0);
    int y = 0;
    for (const char* row : kArrow) {
        for (int x = 0; row[x]; ++x) {
            const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
            if (row[x] == ' ')
                continue;
            bits[y * stride + x / 8] &= static_cast<BYTE>(~bit);
            if (row[x] == '.')
                bits[(y + kArrowSize) * stride + x / 8] |= bit;
        }
        ++y;
    }
    return CreateBitmap(kArrowSize, kArrowSize * 2, 1, 1, bits.data());
}

HICON Keep(std::unique_ptr<HICON__> icon)
{
    std::lock_guard lock(g_Mutex);
    HICON handle = icon.get();
    g_Icons.emplace(handle, std::move(icon));
    return handle;
}

// The icon behind a live handle, else null.
const HICON__* FindIcon(HICON icon)
{
    std::lock_guard lock(g_Mutex);
    auto found = g_Icons.find(icon);
    return found == g_Icons.end() ? nullptr : found->second.get();
}

// A mask with no colour bitmap holds two images; with one, both are the same size.
bool ImagesFit(const ICONINFO& info)
{
    const HBITMAP__* mask = qmwindow::FindBitmap(info.hbmMask);
    if (!mask)
        return false;
    if (!info.hbmColor)
        return mask->height % 2 == 0;
    const HBITMAP__* color = qmwindow::FindBitmap(info.hbmColor);
    return color && color->width == mask->width && color->height == mask->height;
}

} // namespace

HICON CreateIconIndirect(PICONINFO info)
{
    if (!info || !ImagesFit(*info)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto icon = std::make_unique<HICON__>();
    icon->info = *info;
    icon->info.hbmMask = qmwindow::CopyBitmap(info->hbmMask);
    icon->info.hbmColor = info->hbmColor ? qmwindow::CopyBitmap(info->hbmColor) : nullptr;
    return Keep(std::move(icon));
}

BOOL GetIconInfo(HICON handle, PICONINFO info)
{
    const HICON__* icon = FindIcon(handle);
    if (!icon || !info) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *info = icon->info;
    info->hbmMask = qmwindow::CopyBitmap(icon->info.hbmMask);
    info->hbmColor = icon->info.hbmColor ? qmwindow::CopyBitmap(icon->info.hbmColor) : nullptr;
    return TRUE;
}

BOOL DestroyIcon(HICON handle)
{
    std::unique_ptr<HICON__> icon;
    {
        std::lock_guard lock(g_Mutex);
        auto found = g_Icons.find(handle);
        if (found == g_Icons.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (found->second->shared)
            return TRUE;
        icon = std::move(found->second);
        g_Icons.erase(found);
    }
    DeleteObject(icon->info.hbmMask);
    if (icon->info.hbmColor)
        DeleteObject(icon->info.hbmColor);
    return TRUE;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    if (instance || name != IDC_ARROW)
        return nullptr;
    static const HCURSOR arrow = [] {
        auto icon = std::make_unique<HICON__>();
        icon->info = {FALSE, 0, 0, MakeArrowMask(), nullptr};
        icon->shared = true;
        return Keep(std::move(icon));
    }();
    return arrow;
}
