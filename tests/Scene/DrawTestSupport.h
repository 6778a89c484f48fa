// Shared pieces of the scene's drawing tests: the authored effect files, a
// recording device behind the render-device state for call-level checks, and
// letting go of the buffer pools and the device after a test.
#pragma once

#include "Graphics/BufferManager.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/EffectManager.h"
#include "RecordingDevice.h"
#include "Utils/DiskStorage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Points a fresh effect manager at resources/Effects through storage.
inline void UseAuthoredEffects(Storage::CDiskStorage& storage)
{
    const char* source = std::getenv("QUELLMOOR_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    storage.SetRoot(std::string(source) + "/resources/Effects/");
    EffectManager::DeleteInstance();
    EffectManager::Instance(&storage);
}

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

// The recording device is the render-device state's device while this lives.
class RecordingDeviceScope {
public:
    explicit RecordingDeviceScope(CRecordingDevice& device) { CDeviceStateManager::Instance()->SetDevice(&device); }
    ~RecordingDeviceScope() { ReleaseTestDevice(); }
    RecordingDeviceScope(const RecordingDeviceScope&) = delete;
    RecordingDeviceScope& operator=(const RecordingDeviceScope&) = delete;
};
