// The process's one picking registry back as a test found it: no viewport, camera,
// selection or last pick, so that the next test starts picking afresh.
#pragma once

#include "Scene/ObjectInformation.h"

inline void ForgetPicking(CObjectInformationRegistry& registry)
{
    registry.m_Viewport = D3DVIEWPORT9{};
    registry.m_pSelected = nullptr;
    registry.m_pSelectedInformation = nullptr;
    registry.m_nLastPickIndex = -1;
    registry.m_fLastPickX = registry.m_fLastPickY = -1;
    registry.m_pCamera = nullptr;
}
