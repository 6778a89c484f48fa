// The free camera a developer or artist flies through the scene: the mouse
// turns, orbits and pans it, the keys move it, Caps Lock slows it, the wheel
// moves it along its view, and the digit keys keep ten views that survive
// between runs. At most one exists, made on first request; its input step
// runs every 20 ms between frames. Internally y is up: its position and
// rotation are in a frame whose y is the scene's z.
#pragma once

#include "Scene/Camera.h"
#include "Scene/ControlledCameraStates.h"
#include "Scene/StepTimer.h"

#include <windows.h>

#include <memory>

class CControlledCamera : public Camera {
public:
    // The instance, made from the scene camera c (may be null) on the first
    // call; later calls return it unchanged.
    static CControlledCamera* GetInstance(Camera* c);
    // The instance when there is one.
    static CControlledCamera* Instance();
    // Destroys the instance: its views are saved and its input timer stops.
    static void DestroyInstance();

    ~CControlledCamera() override;

    const D3DXVECTOR3* GetPosition() const override;
    void SetPosition(const D3DXVECTOR3& position) override;
    void UpdateViewMatrix() override;
    // One input step.
    virtual void ProcessInput();
    // The keys the camera uses, which the application leaves alone.
    virtual bool IsControlKey(int key) const;
    virtual void GetAngles(float* yaw, float* pitch) const;

    // The window whose rectangle the cursor must be in for input to count.
    void SetWindow(HWND window) { m_hWindow = window; }

    D3DXVECTOR3 m_vPosition{0, 0, 0};
    D3DXMATRIX m_mRotation;
    float m_fYaw = 0.0f;
    float m_fPitch = 0.0f;
    float m_fMoveSpeed = 40.0f;
    ControlledCameraStates m_States{};
    bool m_bLetterKeys = false; // A, D, W, S, R, F instead of the arrows, End and Insert
    LONG m_lLastMouse[3] = {0, 0, 0};
    bool m_bInputFrozen = false;
    HWND m_hWindow = nullptr;
    // Whether the saved views are read at creation and written at destruction.
    bool m_bKeepStates = true;

protected:
    // The six movement keys: the letters or the arrows, End and Insert.
    struct MoveKeys {
        bool left, right, forward, back, up, down;
    };

    CControlledCamera();
    MoveKeys ReadMoveKeys() const;
    // Makes the camera the instance and starts its input timer.
    static void Install(CControlledCamera* camera);
    // Whether the cursor is inside the window (edges count); false without a
    // window, which is reported once.
    bool CursorInWindow();
    // Polls the mouse; the movement since the last step.
    void ReadMouse(LONG* dx, LONG* dy, LONG* dz);

    bool m_bReportedNoWindow = false;
    std::unique_ptr<CStepTimer> m_pTimer;

private:
    void StartView(Camera* c);
    void StoreState(ControlledCameraState& state) const;
    void RestoreState(const ControlledCameraState& state);
};

// Whether GetKeyState reports the key down.
bool IsKeyDown(int key);
