#include "Scene/LightList.h"

#include "Scene/Light.h"
#include "Scene/SceneDeviceState.h"

LightList::LightList()
    : m_pDeviceState(GetSceneDeviceState())
{
}

void LightList::Apply()
{
    ISceneDeviceState* state = m_pDeviceState;
    m_Applied.clear();
    if (state) {
        state->SetCurrentLightList(this);
        for (DWORD i = 0; i < kMaxDeviceLights; ++i) {
            if (state->IsLightEnabled(i))
                state->LightEnable(i, FALSE);
        }
    }
    DWORD index = 0;
    for (Light* light : m_Lights) {
        if (index >= kMaxDeviceLights)
            break;
        if (!light->m_bEnabled)
            continue;
        light->m_nIndex = int(index);
        light->m_Light.Position = *light->GetPosition();
        if (state) {
            state->SetLight(index, light->m_Light);
            if (!state->IsLightEnabled(index))
                state->LightEnable(index, TRUE);
        }
        m_Applied.push_back(light);
        ++index;
    }
}
