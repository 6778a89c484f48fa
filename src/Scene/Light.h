// A scene object carrying one fixed-function light. It shines along its local
// -z axis from its world position; the scene enables and numbers it.
#pragma once

#include "Scene/Object.h"

#include <string>
#include <vector>

namespace ScenePack {
class Light;
}
class ISceneDeviceState;

class Light : public Object {
public:
    explicit Light(const ScenePack::Light& light);

    int GetType() const override { return TYPE_LIGHT; }
    // A disabled light is not moved.
    void UpdateTransform(const D3DXMATRIX& parentWorld) override;

    D3DLIGHT9 m_Light{};
    bool m_bEnabled = false;
    int m_nIndex = -1; // device light index while enabled
    std::vector<std::string> m_ExcludedObjects;
    ISceneDeviceState* m_pDeviceState;
    float m_fShaderAttenuationSmooth = 0.0f;
    float m_fLoadedRange = 0.0f;
};
