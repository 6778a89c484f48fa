// The scene's lights in load order, and the per-frame step that puts up to
// eight enabled ones on the device.
#pragma once

#include <vector>

class ISceneDeviceState;
class Light;

class LightList {
public:
    static constexpr unsigned kMaxDeviceLights = 8;

    LightList();

    // Switches every cached device light off, then gives the enabled lights
    // indices 0 to 7 in list order and sets them; lights after the eighth
    // enabled one are left off for this frame.
    void Apply();

    std::vector<Light*> m_Lights; // not owned
    std::vector<Light*> m_Applied; // lights set in the last Apply
    ISceneDeviceState* m_pDeviceState;
};
