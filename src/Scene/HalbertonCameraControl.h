// The world scene's director: plays the cameras in the order they were added,
// knows the camera after the current one, and fades only around shots of
// chosen groups.
#pragma once

#include "Scene/CameraControl.h"

#include <set>

class HalbertonCameraControl : public CameraControl {
public:
    // The camera picked ahead when there is one, and a fresh pick ahead.
    std::shared_ptr<CameraInfo> SelectCamera() override;
    Object* UpdateSequential() override;
    // A shot fades in when its own group fades and out when the next one's does.
    float GetFade() override;

    std::shared_ptr<CameraInfo> m_pNext;
    std::shared_ptr<CameraInfo> m_pPrevious;
    std::set<int> m_FadeGroups; // group numbers
};
