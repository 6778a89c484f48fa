// A user-controlled camera for a spherical world: the eye stands on a sphere
// around a centre, "up" points from the centre to the eye, the mouse turns
// the look direction about that axis and tilts it within limits, and the keys
// walk the eye over the sphere, change its distance and roll the view. It
// takes the free camera's place as the one controlled camera, with its input
// timer and its file of ten saved views.
#pragma once

#include "Scene/ControlledCamera.h"

class CRoundControlledCamera : public CControlledCamera {
public:
    // The controlled camera when one exists (whatever its kind); otherwise a
    // new orbiting camera becomes it. keepStates reads the saved views now
    // and writes them when the camera goes.
    static CControlledCamera* GetInstance(bool keepStates);

    // The eye, as the free camera reports its position, is inherited.
    void UpdateViewMatrix() override;
    void ProcessInput() override;
    bool IsControlKey(int key) const override;

    D3DXVECTOR3 GetLookDirection() const { return m_vLook; }
    // Stores the limits and turns the look direction to the middle of them.
    void SetPitchLimits(float minimum, float maximum);
    void SetDistance(float distance);
    // The eye, and the look direction turned from the hint to the middle of
    // the tilt range, keeping the hint's heading.
    void SetEyeAndLook(const D3DXVECTOR3& eye, const D3DXVECTOR3& lookHint);
    void SetControlFlags(bool leftButtonLook, bool rollKeys, bool distanceKeys, bool tiltLimit);

    D3DXVECTOR3 m_vCentre{0, 0, 0};
    D3DXVECTOR3 m_vLook{0, 1, 0};
    float m_fRoll = 0.0f;
    float m_fMinTilt = 0.5235988f;
    float m_fMaxTilt = 2.0943952f;
    bool m_bLeftButtonLook = true;
    bool m_bRollKeys = true;
    bool m_bTiltLimit = false;
    bool m_bDistanceKeys = true;

protected:
    explicit CRoundControlledCamera(bool keepStates);

private:
    D3DXVECTOR3 Up() const;
    void TurnLookToMiddle(const D3DXVECTOR3& axis);
    void Walk(const D3DXVECTOR3& axis, float angle);
    void Look(const POINT& cursor);
    void SaveState(ControlledCameraState& state) const;
    void LoadState(const ControlledCameraState& state);

    POINT m_PreviousCursor{0, 0};
    bool m_bPreviousCursorSet = false;
    bool m_bCursorHidden = false;
    POINT m_HiddenAt{0, 0};
};

// A view matrix whose first three columns are the axes and whose last row
// places the eye.
D3DXMATRIX MatrixLookFromAxes(const D3DXVECTOR3& right, const D3DXVECTOR3& up, const D3DXVECTOR3& look,
                              const D3DXVECTOR3& eye);
