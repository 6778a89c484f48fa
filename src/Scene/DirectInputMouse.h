// The process-wide DirectInput mouse the free camera reads (the application
// creates it with the device, so it exists before the camera is first used):
// running totals of the x, y and wheel movement.
#pragma once

#include <dinput.h>

struct CDirectInputMouse {
    LPDIRECTINPUT8A m_pDirectInput = nullptr;
    LPDIRECTINPUTDEVICE8A m_pMouse = nullptr;
    LONG m_lTotals[3] = {0, 0, 0}; // x, y, wheel

    // Adds the movement since the last poll to the totals; without a device
    // the totals stay as they are.
    void Poll();
};

// Created on first use and kept for the life of the process; a failure is
// logged and leaves the record without a device.
CDirectInputMouse* CreateDirectInput();
