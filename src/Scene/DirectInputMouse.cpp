#include "Scene/DirectInputMouse.h"

#include "Utils/Log.h"

CDirectInputMouse* CreateDirectInput()
{
    static CDirectInputMouse mouse;
    if (mouse.m_pDirectInput)
        return &mouse;
    void* created = nullptr;
    if (FAILED(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &created, nullptr))) {
        LogPrintf(&MainLog, "Failed to create DirectInput8\n");
        return &mouse;
    }
    mouse.m_pDirectInput = static_cast<LPDIRECTINPUT8A>(created);
    if (FAILED(mouse.m_pDirectInput->CreateDevice(GUID_SysMouse, &mouse.m_pMouse, nullptr)) ||
        FAILED(mouse.m_pMouse->SetDataFormat(&c_dfDIMouse))) {
        LogPrintf(&MainLog, "Failed to create the DirectInput mouse\n");
        if (mouse.m_pMouse)
            mouse.m_pMouse->Release();
        mouse.m_pMouse = nullptr;
    }
    return &mouse;
}

void CDirectInputMouse::Poll()
{
    DIMOUSESTATE state;
    if (m_pMouse && SUCCEEDED(m_pMouse->GetDeviceState(sizeof(state), &state))) {
        m_lTotals[0] += state.lX;
        m_lTotals[1] += state.lY;
        m_lTotals[2] += state.lZ;
    }
}
