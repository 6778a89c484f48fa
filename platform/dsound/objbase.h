// COM start-up as the sound code calls it. Nothing here is a real object model:
// CoInitialize only counts its callers so that CoUninitialize pairs with it.
#pragma once

#include <windows.h>

HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
