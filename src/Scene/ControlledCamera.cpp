#include "Scene/ControlledCamera.h"

#include "Scene/DirectInputMouse.h"
#include "Scene/ObjectInformation.h"
#include "Scene/Scene.pb.h"
#include "Scene/VectorMath.h"
#include "Utils/Log.h"

#include <InputState.h>

#include <cmath>
#include <cstring>

namespace {

constexpr DWORD kInputInterval = 20;

CControlledCamera* g_pInstance = nullptr;

// Saves the views at the end of the process when nobody destroyed the camera.
struct InstanceHolder {
    ~InstanceHolder() { CControlledCamera::DestroyInstance(); }
} g_Holder;

ScenePack::Camera MakePackCamera()
{
    ScenePack::Camera pack;
    pack.mutable_object()->set_name("ControlledCamera");
    const float limit = Camera::ReferenceAspect;
    const float fov = limit >= 4.0f / 3.0f ? D3DX_PI / 2 : 2.0f * std::atan(limit * 0.75f);
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, fov, 4.0f / 3.0f, 10.0f, 10000.0f);
    for (int i = 0; i < 16; ++i)
        pack.mutable_projectionmatrix()->add_values(projection[i]);
    return pack;
}

} // namespace

bool IsKeyDown(int key) { return (unsigned short)GetKeyState(key) > 4095; }

CControlledCamera::CControlledCamera()
    : Camera(MakePackCamera())
{
    D3DXMatrixIdentity(&m_mRotation);
    m_fFOV = 1.0471976f;
    m_fNear = 2.0f;
    m_fFar = 70000.0f;
    UpdateProjection();
}

CControlledCamera::~CControlledCamera()
{
    m_pTimer.reset();
    if (m_bKeepStates)
        SaveControlledCameraStates(m_States);
    if (g_pInstance == this)
        g_pInstance = nullptr;
}

void CControlledCamera::Install(CControlledCamera* camera)
{
    g_pInstance = camera;
    camera->m_pTimer = std::make_unique<CStepTimer>(kInputInterval, [] {
        if (g_pInstance)
            g_pInstance->ProcessInput();
    });
}

CControlledCamera* CControlledCamera::GetInstance(Camera* c)
{
    if (g_pInstance)
        return g_pInstance;
    auto* camera = new CControlledCamera();
    LoadControlledCameraStates(camera->m_States);
    camera->StartView(c);
    Install(camera);
    return camera;
}

CControlledCamera* CControlledCamera::Instance() { return g_pInstance; }

void CControlledCamera::DestroyInstance()
{
    CControlledCamera* camera = g_pInstance;
    if (Camera::CurrentCamera == camera)
        Camera::CurrentCamera = nullptr;
    delete camera;
}

void CControlledCamera::StartView(Camera* c)
{
    const ControlledCameraState& first = m_States[1];
    if (first.valid == 1) {
        std::memcpy(&m_mRotation, first.rotation, sizeof(m_mRotation));
        UpdateViewMatrix();
        SetPosition(D3DXVECTOR3(first.position));
        if (first.fov > 0.0f)
            m_fFOV = first.fov;
        m_fMoveSpeed = m_fFar * 0.0025f;
        // The restored field of view must reach the projection.
        UpdateProjection();
    } else if (c) {
        c->UpdateViewMatrix();
        m_mProjection = c->m_mProjection;
        const D3DXMATRIX& w = c->m_mWorld;
        SetPosition(D3DXVECTOR3(w._41, w._43, w._42));
        float a, b;
        if (w._13 >= 1.0f) {
            a = std::atan2(w._21, w._22);
            b = 0.0f;
        } else if (w._13 > -1.0f) {
            a = std::atan2(-w._23, w._33);
            b = std::atan2(-w._12, w._11);
        } else {
            a = -std::atan2(w._21, w._22);
            b = 0.0f;
        }
        m_fYaw = a + D3DX_PI / 2;
        m_fPitch = b;
        const D3DXMATRIX& p = m_mProjection;
        m_fNear = -p._43 / p._33;
        m_fFar = p._33 * m_fNear / (p._33 - 1.0f);
        m_fMoveSpeed = m_fFar * 0.005f;
    } else {
        m_fNear = 100.0f;
        UpdateProjection();
        m_fFar = 260000.0f;
        UpdateProjection();
    }
}

CControlledCamera::MoveKeys CControlledCamera::ReadMoveKeys() const
{
    return {IsKeyDown(m_bLetterKeys ? 'A' : VK_LEFT), IsKeyDown(m_bLetterKeys ? 'D' : VK_RIGHT),
            IsKeyDown(m_bLetterKeys ? 'W' : VK_UP),   IsKeyDown(m_bLetterKeys ? 'S' : VK_DOWN),
            IsKeyDown(m_bLetterKeys ? 'R' : VK_END),  IsKeyDown(m_bLetterKeys ? 'F' : VK_INSERT)};
}

const D3DXVECTOR3* CControlledCamera::GetPosition() const
{
    if (!m_bSwapYZ)
        return &m_vPosition;
    static D3DXVECTOR3 swapped;
    swapped = D3DXVECTOR3(m_vPosition.x, m_vPosition.z, m_vPosition.y);
    return &swapped;
}

void CControlledCamera::SetPosition(const D3DXVECTOR3& position) { m_vPosition = position; }

void CControlledCamera::UpdateViewMatrix()
{
    ZoomStep();
    D3DXMATRIX turn, translation, placement, view;
    D3DXMatrixRotationX(&turn, -D3DX_PI / 2);
    for (int r = 0; r < 4; ++r)
        turn.m[r][2] = -turn.m[r][2];
    D3DXMatrixTranslation(&translation, m_vPosition.x, m_vPosition.y, m_vPosition.z);
    placement = m_mRotation * translation * turn;
    if (D3DXMatrixInverse(&view, nullptr, &placement))
        ApplyReflection(view);
    m_vUp = D3DXVECTOR3(m_mView._12, m_mView._22, m_mView._32);
    m_vRight = D3DXVECTOR3(m_mView._11, m_mView._21, m_mView._31);
    D3DXMatrixTranslation(&m_mWorld, m_vPosition.x, m_vPosition.z, m_vPosition.y);
}

bool CControlledCamera::CursorInWindow()
{
    RECT rect;
    if (!DInput::GetWindowRect(m_hWindow, &rect)) {
        if (!m_bReportedNoWindow)
            LogPrintf(&MainLog, "Error: the controlled camera has no window, its input is ignored\n");
        m_bReportedNoWindow = true;
        return false;
    }
    m_bReportedNoWindow = false;
    const POINT cursor = DInput::GetCursor();
    return cursor.x >= rect.left && cursor.x <= rect.right && cursor.y >= rect.top && cursor.y <= rect.bottom;
}

void CControlledCamera::ReadMouse(LONG* dx, LONG* dy, LONG* dz)
{
    CDirectInputMouse* mouse = CreateDirectInput();
    mouse->Poll();
    LONG* delta[3] = {dx, dy, dz};
    for (int i = 0; i < 3; ++i) {
        *delta[i] = mouse->m_lTotals[i] - m_lLastMouse[i];
        m_lLastMouse[i] = mouse->m_lTotals[i];
    }
}

void CControlledCamera::ProcessInput()
{
    LONG dx, dy, dz;
    if (!CursorInWindow()) {
        ReadMouse(&dx, &dy, &dz);
        return;
    }
    const bool slow = (GetKeyState(VK_CAPITAL) & 0xF) != 0;
    const MoveKeys keys = ReadMoveKeys();
    const bool left = keys.left, right = keys.right, forward = keys.forward, back = keys.back;
    const bool up = keys.up, down = keys.down;
    const float L = slow ? m_fMoveSpeed * 0.2f : m_fMoveSpeed;

    ReadMouse(&dx, &dy, &dz);
    if (m_bInputFrozen)
        return;

    const D3DXVECTOR3 ahead(0, 0, 1);
    D3DXVECTOR3 f = TransformCoord(ahead, m_mRotation);
    D3DXVECTOR3 side = Normalized(D3DXVECTOR3(f.z, 0, -f.x));

    const bool middle = ((unsigned short)GetKeyState(VK_MBUTTON) & 0xF000) != 0;
    const bool rotate = middle || ((unsigned short)GetKeyState(VK_LBUTTON) & 0xF000) != 0;
    if (rotate) {
        const float yawStep = dx * 0.002f;
        float pitchStep = dy * 0.002f;
        const float tilt = std::acos(std::clamp(Normalized(f).y, -1.0f, 1.0f));
        if (tilt + pitchStep < 0.01f || tilt + pitchStep > 3.1315928f)
            pitchStep = 0.0f;
        D3DXMATRIX pitch, yaw;
        D3DXMatrixRotationAxis(&pitch, &side, pitchStep);
        D3DXMatrixRotationY(&yaw, yawStep);
        const D3DXMATRIX s = pitch * yaw;
        m_mRotation = m_mRotation * s;
        if (middle) {
            D3DXVECTOR3 pivot(0, 0, 0);
            if (Object* selected = GetObjectInformationRegistry()->m_pSelected) {
                const D3DXVECTOR3* p = selected->GetPosition();
                pivot = D3DXVECTOR3(p->x, p->z, p->y);
            }
            m_vPosition = TransformCoord(m_vPosition - pivot, s) + pivot;
        }
        if (!m_bCursorHeld) {
            m_bCursorHeld = true;
            const POINT cursor = DInput::GetCursor();
            m_nHeldCursorX = cursor.x;
            m_nHeldCursorY = cursor.y;
        }
        DInput::SetCursor(m_nHeldCursorX, m_nHeldCursorY);
    } else if (m_bCursorHeld) {
        m_bCursorHeld = false;
        DInput::SetCursor(m_nHeldCursorX, m_nHeldCursorY);
    }

    if (IsKeyDown(VK_RBUTTON)) {
        const D3DXVECTOR3 upAxis = Normalized(Cross(side, f));
        m_vPosition += side * (L * dx * 0.3f) + upAxis * (L * dy * 0.3f);
    }

    if (left || right) {
        const D3DXVECTOR3 g = TransformCoord(ahead, m_mRotation);
        m_vPosition += Normalized(D3DXVECTOR3(g.z, 0, -g.x)) * (L * (left ? -1.0f : 1.0f));
    }

    const bool wheel = std::abs(dz) >= 1;
    if (forward || back || wheel) {
        const D3DXVECTOR3 g = Normalized(TransformCoord(ahead, m_mRotation));
        if (!wheel)
            m_vPosition += g * (L * (forward ? 1.0f : -1.0f));
        else
            m_vPosition += g * (L * dz * 0.05f);
    }

    if (up)
        m_vPosition.y += L;
    if (down)
        m_vPosition.y -= L;

    for (int i = 0; i < 10; ++i) {
        if (!IsKeyDown('0' + i))
            continue;
        ControlledCameraState& state = m_States[i];
        if (IsKeyDown(VK_CONTROL))
            StoreState(state);
        else if (IsKeyDown(VK_SHIFT))
            state.valid = 0;
        else if (state.valid == 1)
            RestoreState(state);
    }
}

void CControlledCamera::StoreState(ControlledCameraState& state) const
{
    std::memcpy(state.rotation, &m_mRotation, sizeof(state.rotation));
    std::memcpy(state.position, &m_vPosition, sizeof(state.position));
    state.nearPlane = m_fNear;
    state.farPlane = m_fFar;
    state.fov = m_fFOV;
    state.valid = 1;
}

void CControlledCamera::RestoreState(const ControlledCameraState& state)
{
    std::memcpy(&m_mRotation, state.rotation, sizeof(m_mRotation));
    m_vPosition = D3DXVECTOR3(state.position);
    if (state.fov > 0.0f) {
        m_fFOV = state.fov;
        UpdateProjection();
    }
}

bool CControlledCamera::IsControlKey(int key) const
{
    switch (key) {
    case VK_LBUTTON:
    case VK_RBUTTON:
    case VK_MBUTTON:
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_CAPITAL:
    case 255:
    case VK_END:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_INSERT:
        return true;
    case 'A':
    case 'D':
    case 'F':
    case 'R':
    case 'S':
    case 'W':
        return m_bLetterKeys;
    default:
        return key >= '0' && key <= '9';
    }
}

void CControlledCamera::GetAngles(float* yaw, float* pitch) const
{
    *yaw = m_fYaw;
    *pitch = m_fPitch;
}
