// A render-device state that records what lights and cameras hand to it,
// keeps the light cache as the real one does, and can be told to fail.
#pragma once

#include "Scene/SceneDeviceState.h"

#include <array>
#include <string>
#include <vector>

class FakeDeviceState : public ISceneDeviceState {
public:
    void SetCurrentLightList(const LightList* list) override { m_pCurrentList = list; }
    bool IsLightEnabled(DWORD index) const override { return m_Enabled[index]; }
    HRESULT SetLight(DWORD index, const D3DLIGHT9& light) override
    {
        m_Calls.push_back("SetLight " + std::to_string(index));
        if (m_bFail)
            return E_FAIL;
        m_Lights[index] = light;
        return S_OK;
    }
    HRESULT LightEnable(DWORD index, BOOL enable) override
    {
        m_Calls.push_back((enable ? "On " : "Off ") + std::to_string(index));
        if (m_bFail)
            return E_FAIL;
        m_Enabled[index] = enable != FALSE;
        return S_OK;
    }
    void SetViewTransform(const D3DMATRIX& view) override { m_View = view; }
    void SetProjectionTransform(const D3DMATRIX& projection) override { m_Projection = projection; }

    const LightList* m_pCurrentList = nullptr;
    std::array<bool, 8> m_Enabled{};
    std::array<D3DLIGHT9, 8> m_Lights{};
    std::vector<std::string> m_Calls;
    bool m_bFail = false;
    D3DMATRIX m_View{};
    D3DMATRIX m_Projection{};
};
