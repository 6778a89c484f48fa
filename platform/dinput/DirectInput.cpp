#include "dinput.h"

#include "InputState.h"

#include <cstring>

const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID IID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIMOUSESTATE)};

namespace {

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

template <class Interface>
class Counted : public Interface {
public:
    ULONG AddRef() override { return ++m_ulRefs; }
    ULONG Release() override
    {
        const ULONG refs = --m_ulRefs;
        if (refs == 0)
            delete this;
        return refs;
    }

private:
    ULONG m_ulRefs = 1;
};

// Reads the input state's running totals; each device counts from its own
// previous read, so two readers never take movement from each other.
class MouseDevice : public Counted<IDirectInputDevice8A> {
public:
    MouseDevice() { DInput::GetMouseTotals(&m_lLastX, &m_lLastY, &m_lLastWheel); }

    HRESULT SetDataFormat(LPCDIDATAFORMAT format) override
    {
        if (format != &c_dfDIMouse)
            return DIERR_INVALIDPARAM;
        m_pFormat = format;
        return DI_OK;
    }
    HRESULT SetCooperativeLevel(HWND, DWORD) override { return DI_OK; }
    HRESULT Acquire() override { return DI_OK; }
    HRESULT Unacquire() override { return DI_OK; }
    HRESULT GetDeviceState(DWORD size, LPVOID data) override
    {
        if (!m_pFormat)
            return DIERR_NOTINITIALIZED;
        if (!data || size != m_pFormat->dwDataSize)
            return DIERR_INVALIDPARAM;
        LONG x, y, wheel;
        DInput::GetMouseTotals(&x, &y, &wheel);
        DIMOUSESTATE state{};
        state.lX = x - m_lLastX;
        state.lY = y - m_lLastY;
        state.lZ = wheel - m_lLastWheel;
        m_lLastX = x;
        m_lLastY = y;
        m_lLastWheel = wheel;
        const int buttons[4] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, 0x05};
        for (int i = 0; i < 4; ++i)
            state.rgbButtons[i] = (GetKeyState(buttons[i]) & 0x8000) ? 0x80 : 0;
        std::memcpy(data, &state, sizeof(state));
        return DI_OK;
    }

private:
    LPCDIDATAFORMAT m_pFormat = nullptr;
    LONG m_lLastX = 0, m_lLastY = 0, m_lLastWheel = 0;
};

class DirectInput8 : public Counted<IDirectInput8A> {
public:
    HRESULT CreateDevice(REFDIGUID guid, LPDIRECTINPUTDEVICE8A* device, void* outer) override
    {
        if (!device || outer)
            return DIERR_INVALIDPARAM;
        *device = nullptr;
        if (!SameGuid(guid, GUID_SysMouse))
            return DIERR_DEVICENOTREG;
        *device = new MouseDevice();
        return DI_OK;
    }
};

} // namespace

HRESULT DirectInput8Create(HINSTANCE, DWORD version, REFDIGUID riid, LPVOID* out, void* outer)
{
    if (!out)
        return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (version != DIRECTINPUT_VERSION)
        return DIERR_OLDDIRECTINPUTVERSION;
    if (!SameGuid(riid, IID_IDirectInput8A))
        return DIERR_NOINTERFACE;
    if (outer)
        return DIERR_INVALIDPARAM;
    *out = static_cast<IDirectInput8A*>(new DirectInput8());
    return DI_OK;
}
