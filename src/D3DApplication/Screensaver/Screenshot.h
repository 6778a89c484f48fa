// Saves what the device shows as a JPEG picture.
#pragma once

#include <d3d9.h>

#include <string>

// The first free name "<product> Screenshot NN.jpg" (01 to 999; 999 is taken
// again when all exist) in the user's pictures folder, else in the root folder.
std::string MakeScreenshotName(const char* productName);

// The back buffer of the monitor's swap chain (of the first one unless the
// device spans several heads) goes to fileName, or without one to
// MakeScreenshotName(productName); on failure the reason is in error.
HRESULT SaveScreenshot(DWORD monitor, BOOL multihead, IDirect3DDevice9* device, const char* productName,
                       const char* fileName, std::string& error);
