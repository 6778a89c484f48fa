// Letting go of what drawing on a test device left behind, before the device goes.
#pragma once

#include "Graphics/BufferManager.h"
#include "Graphics/DeviceStateManager.h"

// Drops the buffer pools drawing filled, then the render-device state's device.
inline void ReleaseTestDevice()
{
    CVertexBufferManager::DeleteInstance();
    CIndexBufferManager::DeleteInstance();
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    states->m_VertexBuffers.clear();
    states->m_IndexBuffers.clear();
    states->SetDevice(nullptr);
}
