// The DirectX error-name lookup: the symbolic name of an HRESULT for the log
// ("D3DERR_DEVICELOST", "E_FAIL", "DSERR_BUFFERLOST", "S_OK", ...). Codes of the
// generic COM and Win32 kind and of Direct3D 9, D3DX 9 and DirectSound are known;
// any other code is given in hexadecimal ("0x8badf00d"). Descriptions are left out.
#pragma once

#include <windows.h>

// The text stays valid until the calling thread's next call with an unknown code.
const CHAR* DXGetErrorStringA(HRESULT hr);
#define DXGetErrorString DXGetErrorStringA
