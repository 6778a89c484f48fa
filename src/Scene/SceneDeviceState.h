// What lights and cameras hand to the render-device state: its light cache
// and device lights, and the view and projection transforms. The graphics
// layer's render-device state implements it; tests use a recording fake.
#pragma once

#include <d3d9types.h>

class LightList;

class ISceneDeviceState {
public:
    // Lights: the state caches each index's record and enable flag and calls
    // the device only when needed; on a failing device call the cache stays.
    virtual void SetCurrentLightList(const LightList* list) = 0;
    virtual bool IsLightEnabled(DWORD index) const = 0;
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT9& light) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;

    // Cameras: the view overwrites the cached view and marks the clip planes
    // changed; the projection goes through the cached setter.
    virtual void SetViewTransform(const D3DMATRIX& view) = 0;
    virtual void SetProjectionTransform(const D3DMATRIX& projection) = 0;

protected:
    ~ISceneDeviceState() = default;
};

// The process-wide render-device state; null until the graphics layer sets it.
void SetSceneDeviceState(ISceneDeviceState* state);
ISceneDeviceState* GetSceneDeviceState();
