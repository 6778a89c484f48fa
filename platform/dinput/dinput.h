// DirectInput 8 as the free camera calls it: the system mouse only, read as
// the standard mouse state (x, y and wheel movement since the last read, four
// buttons). The movement comes from the input state the application feeds
// from its window events (InputState.h); nothing here opens a device of its
// own, so the layer works, and is tested, without a window.
#pragma once

#include <windows.h>

#define DIRECTINPUT_VERSION 0x0800

#define DI_OK S_OK
#define DIERR_INVALIDPARAM E_INVALIDARG
#define DIERR_NOINTERFACE E_NOINTERFACE
#define DIERR_DEVICENOTREG ((HRESULT)0x80040154L)
#define DIERR_OLDDIRECTINPUTVERSION ((HRESULT)0x8007047EL)
#define DIERR_NOTINITIALIZED ((HRESULT)0x80070015L)

#ifndef QUELLMOOR_DINPUT_REFIID_DEFINED
#define QUELLMOOR_DINPUT_REFIID_DEFINED
typedef const GUID& REFDIGUID;
#endif

// The standard mouse state: relative x, y and wheel (120 a notch), and the
// left, right, middle and fourth buttons (0x80 while down).
struct DIMOUSESTATE {
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[4];
};
static_assert(sizeof(DIMOUSESTATE) == 16);

// A data format is known by its address; only the standard mouse format exists.
struct DIDATAFORMAT {
    DWORD dwDataSize;
};
typedef const DIDATAFORMAT* LPCDIDATAFORMAT;

extern const GUID GUID_SysMouse;
extern const GUID IID_IDirectInput8A;
extern const DIDATAFORMAT c_dfDIMouse;

struct IDirectInputDevice8A {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT SetDataFormat(LPCDIDATAFORMAT format) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    // Fills size bytes of the data format's state; the movement is counted
    // from this device's previous read.
    virtual HRESULT GetDeviceState(DWORD size, LPVOID data) = 0;

protected:
    virtual ~IDirectInputDevice8A() = default;
};
typedef IDirectInputDevice8A* LPDIRECTINPUTDEVICE8A;

struct IDirectInput8A {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT CreateDevice(REFDIGUID guid, LPDIRECTINPUTDEVICE8A* device, void* outer) = 0;

protected:
    virtual ~IDirectInput8A() = default;
};
typedef IDirectInput8A* LPDIRECTINPUT8A;

// version must be 0x0800 and riid IID_IDirectInput8A.
HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFDIGUID riid, LPVOID* out, void* outer);
