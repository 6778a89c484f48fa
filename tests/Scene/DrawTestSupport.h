// Shared pieces of the scene's drawing tests: the authored effect files, a
// recording device behind the render-device state for call-level checks, and
// letting go of the buffer pools and the device after a test.
#pragma once

#include "AuthoredEffects.h"
#include "Graphics/DeviceStateManager.h"
#include "RecordingDevice.h"
#include "ReleaseTestDevice.h"

#include <gtest/gtest.h>

#include <string>

// The recording device is the render-device state's device while this lives.
class RecordingDeviceScope {
public:
    explicit RecordingDeviceScope(CRecordingDevice& device) { CDeviceStateManager::Instance()->SetDevice(&device); }
    ~RecordingDeviceScope() { ReleaseTestDevice(); }
    RecordingDeviceScope(const RecordingDeviceScope&) = delete;
    RecordingDeviceScope& operator=(const RecordingDeviceScope&) = delete;
};
