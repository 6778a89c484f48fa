// Saves what the device shows as a JPEG picture.
#pragma once

#include <d3d9.h>

#include <string>

// The back buffer of the monitor's swap chain (of the first one unless the
// device spans several heads) goes to fileName; on failure the reason is in error.
HRESULT SaveScreenshot(DWORD monitor, BOOL multihead, IDirect3DDevice9* device, const char* productName,
                       const char* fileName, std::string& error);
