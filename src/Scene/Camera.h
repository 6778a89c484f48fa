// A scene object that turns its world transform (or a look-at target) into a
// view matrix, holds a left-handed projection, and when applied becomes the
// current camera, hands both matrices to the render-device state and
// publishes the six frustum planes that culling reads.
#pragma once

#include "Scene/Object.h"

namespace ScenePack {
class Camera;
}

// The six planes of the last applied camera: left, right, top, bottom, near,
// far, not normalised. A point is inside when a*x + b*y + c*z + d > 0.
extern D3DXPLANE FrustumPlanes[6];

// The six clip planes of a view-projection matrix, in the order and form of
// FrustumPlanes.
void ClipPlanesFromMatrix(const D3DXMATRIX& viewProjection, D3DXPLANE planes[6]);

class Camera : public Object {
public:
    explicit Camera(const ScenePack::Camera& camera);
    Camera(const Camera&) = default;

    int GetType() const override { return TYPE_CAMERA; }
    const D3DXVECTOR3* GetPosition() const override;

    virtual void Apply();
    virtual void SetPosition(const D3DXVECTOR3& position);
    virtual void UpdateViewMatrix();

    void UpdateProjection();
    void GetUpVector(D3DXVECTOR3* up);
    // Eases the field of view to fov over duration seconds (at once when the
    // duration is about zero).
    void ZoomTo(float fov, float duration);

    // The process-wide current camera, set by Apply.
    static Camera* CurrentCamera;
    // The widest aspect whose horizontal view the field of view may give.
    static float ReferenceAspect;

    Object* m_pTargetObject = nullptr;
    D3DXVECTOR3 m_vTargetPoint{0, 0, 0};
    bool m_bHasTargetPoint = false;
    float m_fLockedHeight = 0.0f;
    bool m_bHeightLock = false;
    bool m_bHeightLocked = false;
    D3DXPLANE m_FrustumPlanes[6] = {};
    bool m_bReflection = false;
    bool m_bOrthographic = false;
    D3DXMATRIX m_mMirrorScale;
    D3DXMATRIX m_mMirrorReflection;
    D3DXMATRIX m_mProjection;
    D3DXMATRIX m_mView;
    D3DXVECTOR3 m_vUp{0, 0, 1};
    D3DXVECTOR3 m_vRight{1, 0, 0};
    float m_fFOV = 0.0f; // vertical, radians, before the aspect adjustment
    float m_fZoomDuration = 0.0f;
    CLocalTimer m_ZoomClock;
    float m_fZoomTarget = 0.0f;
    float m_fZoomOrigin = 0.0f;
    float m_fNear = 0.0f;
    float m_fFar = 0.0f;
    float m_fAspect = 0.0f;
    bool m_bSwapYZ = false;
    bool m_bCursorHeld = false;
    int m_nHeldCursorX = 0;
    int m_nHeldCursorY = 0;
    bool m_b4to3Lock = false;
    float m_fOrthoWidth = 0.0f;
    float m_fOrthoHeight = 0.0f;

protected:
    void ApplyReflection(const D3DXMATRIX& view);
    void TakeProjection(const D3DXMATRIX& p);
    void ZoomStep();
};
