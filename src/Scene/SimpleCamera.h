// A camera whose view matrix and position are given explicitly rather than
// taken from its world transform; the world scene copies the current camera
// into one to draw its environment.
#pragma once

#include "Scene/Camera.h"

class CSimpleCamera : public Camera {
public:
    // Takes the camera's fields, its current position and its view.
    explicit CSimpleCamera(const Camera& camera);

    const D3DXVECTOR3* GetPosition() const override { return &m_vPosition; }
    void UpdateViewMatrix() override;

    D3DXVECTOR3 m_vPosition;
    D3DXMATRIX m_mViewSource;
};
