#include "objbase.h"

#include <atomic>

namespace {
std::atomic<int> g_comUsers{0};
}

HRESULT CoInitialize(LPVOID)
{
    // S_FALSE tells a caller that the library was already initialised, as COM does.
    return g_comUsers.fetch_add(1) == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    int users = g_comUsers.load();
    while (users > 0 && !g_comUsers.compare_exchange_weak(users, users - 1)) { }
}
