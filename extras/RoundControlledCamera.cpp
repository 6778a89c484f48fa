#include "RoundControlledCamera.h"

#include "Scene/VectorMath.h"

#include <InputState.h>
#include <winuser.h>

#include <cmath>
#include <cstring>

namespace {

void Store(float* target, const D3DXVECTOR3& v) { std::memcpy(target, &v, 12); }

} // namespace

D3DXMATRIX MatrixLookFromAxes(const D3DXVECTOR3& s, const D3DXVECTOR3& t, const D3DXVECTOR3& a, const D3DXVECTOR3& eye)
{
    D3DXMATRIX m;
    const D3DXVECTOR3* axes[3] = {&s, &t, &a};
    for (int c = 0; c < 3; ++c) {
        m.m[0][c] = axes[c]->x;
        m.m[1][c] = axes[c]->y;
        m.m[2][c] = axes[c]->z;
        m.m[3][c] = -D3DXVec3Dot(&eye, axes[c]);
        m.m[c][3] = 0.0f;
    }
    m.m[3][3] = 1.0f;
    return m;
}

CRoundControlledCamera::CRoundControlledCamera(bool keepStates)
{
    m_bKeepStates = keepStates;
    m_vPosition = D3DXVECTOR3(0, 0, 20000);
    if (keepStates && LoadControlledCameraStates(m_States) && m_States[1].valid == 1)
        LoadState(m_States[1]);
    UpdateViewMatrix();
}

CControlledCamera* CRoundControlledCamera::GetInstance(bool keepStates)
{
    if (CControlledCamera* existing = Instance())
        return existing;
    auto* camera = new CRoundControlledCamera(keepStates);
    Install(camera);
    return camera;
}

D3DXVECTOR3 CRoundControlledCamera::Up() const { return Normalized(m_vPosition - m_vCentre); }

void CRoundControlledCamera::TurnLookToMiddle(const D3DXVECTOR3& axis)
{
    m_vLook = TurnedAbout(-Up(), axis, (m_fMinTilt + m_fMaxTilt) / 2);
}

void CRoundControlledCamera::SetPitchLimits(float minimum, float maximum)
{
    m_fMinTilt = minimum;
    m_fMaxTilt = maximum;
    TurnLookToMiddle(Cross(Up(), m_vLook));
}

void CRoundControlledCamera::SetDistance(float distance)
{
    m_vPosition = Normalized(m_vPosition - m_vCentre) * distance;
}

void CRoundControlledCamera::SetEyeAndLook(const D3DXVECTOR3& eye, const D3DXVECTOR3& lookHint)
{
    m_vPosition = eye;
    m_vLook = lookHint;
    TurnLookToMiddle(Cross(m_vLook, Up()));
}

void CRoundControlledCamera::SetControlFlags(bool leftButtonLook, bool rollKeys, bool distanceKeys, bool tiltLimit)
{
    m_bLeftButtonLook = leftButtonLook;
    m_bRollKeys = rollKeys;
    m_bDistanceKeys = distanceKeys;
    m_bTiltLimit = tiltLimit;
}

void CRoundControlledCamera::UpdateViewMatrix()
{
    const D3DXVECTOR3& a = m_vLook;
    const D3DXVECTOR3 d = TurnedAbout(Up(), a, m_fRoll);
    const D3DXVECTOR3 s = Normalized(Cross(a, d));
    const D3DXVECTOR3 t = Normalized(Cross(s, a));
    m_mView = MatrixLookFromAxes(s, t, a, m_vPosition);
    D3DXMatrixTranslation(&m_mLocal, m_vPosition.x, m_vPosition.y, m_vPosition.z);
}

void CRoundControlledCamera::Look(const POINT& cursor)
{
    POINT current = cursor;
    bool moved = false;
    auto wrap = [&moved](LONG& value, LONG& previous) {
        if (value < 10 || value > 400) {
            previous += 200 - value;
            value = 200;
            moved = true;
        }
    };
    wrap(current.x, m_PreviousCursor.x);
    wrap(current.y, m_PreviousCursor.y);
    if (moved)
        DInput::SetCursor(current.x, current.y);
    const LONG dx = current.x - m_PreviousCursor.x, dy = current.y - m_PreviousCursor.y;
    if (dx != 0 || dy != 0) {
        const D3DXVECTOR3 up = Up();
        const D3DXVECTOR3 rolled = TurnedAbout(up, m_vLook, m_fRoll);
        m_vLook = TurnedAbout(m_vLook, rolled, -0.002f * dx);
        const D3DXVECTOR3 afterTurn = m_vLook;
        m_vLook = TurnedAbout(m_vLook, Cross(m_vLook, rolled), -0.0003f * dy);
        if (m_bTiltLimit) {
            m_vLook = Normalized(m_vLook);
            const float tilt = std::acos(std::clamp(-D3DXVec3Dot(&up, &m_vLook), -1.0f, 1.0f));
            if (tilt < m_fMinTilt || tilt > m_fMaxTilt)
                m_vLook = afterTurn;
        }
    }
    m_PreviousCursor = current;
}

void CRoundControlledCamera::Walk(const D3DXVECTOR3& axis, float angle)
{
    const D3DXVECTOR3 ahead = TurnedAbout(m_vPosition + m_vLook * 1000.0f, axis, angle);
    const D3DXVECTOR3 eye = TurnedAbout(m_vPosition, axis, angle);
    m_vPosition = eye;
    m_vLook = Normalized(ahead - eye);
}

void CRoundControlledCamera::ProcessInput()
{
    const POINT cursor = DInput::GetCursor();
    if (!m_bPreviousCursorSet) {
        m_PreviousCursor = cursor;
        m_bPreviousCursorSet = true;
    }
    const MoveKeys keys = ReadMoveKeys();
    const bool left = keys.left, right = keys.right, forward = keys.forward, back = keys.back;
    const bool farther = keys.up, nearer = keys.down;

    const bool looking = !m_bLeftButtonLook || IsKeyDown(VK_LBUTTON);
    if (looking) {
        if (!m_bCursorHidden) {
            m_bCursorHidden = true;
            m_HiddenAt = cursor;
            ShowCursor(FALSE);
        }
        Look(cursor);
    } else {
        if (m_bCursorHidden) {
            m_bCursorHidden = false;
            DInput::SetCursor(m_HiddenAt.x, m_HiddenAt.y);
            ShowCursor(TRUE);
        }
        m_PreviousCursor = cursor;
    }

    const D3DXVECTOR3 up = Up();
    const D3DXVECTOR3 side = Cross(m_vLook, up);
    if (left || right)
        Walk(Cross(up, side), left ? -0.01f : 0.01f);
    if (forward || back)
        Walk(side, forward ? -0.01f : 0.01f);
    if (m_bDistanceKeys && (farther || nearer))
        m_vPosition += Up() * (farther ? 100.0f : -100.0f);
    if (m_bRollKeys) {
        if (IsKeyDown(VK_DELETE))
            m_fRoll -= 0.01f;
        if (IsKeyDown(VK_NEXT))
            m_fRoll += 0.01f;
    }
    for (int i = 0; i < 10; ++i) {
        if (!IsKeyDown('0' + i))
            continue;
        if (IsKeyDown(VK_CONTROL))
            SaveState(m_States[i]);
        else if (IsKeyDown(VK_SHIFT))
            m_States[i].valid = 0;
        else if (m_States[i].valid == 1)
            LoadState(m_States[i]);
    }
}

void CRoundControlledCamera::SaveState(ControlledCameraState& state) const
{
    Store(state.position, m_vPosition);
    Store(state.centre, m_vCentre);
    Store(state.look, m_vLook);
    state.roll = m_fRoll;
    state.fov = m_fFOV;
    state.nearPlane = m_fNear;
    state.farPlane = m_fFar;
    state.valid = 1;
}

void CRoundControlledCamera::LoadState(const ControlledCameraState& state)
{
    m_vPosition = D3DXVECTOR3(state.position);
    m_vCentre = D3DXVECTOR3(state.centre);
    m_vLook = D3DXVECTOR3(state.look);
    m_fRoll = state.roll;
    m_fFOV = state.fov;
    m_fNear = state.nearPlane;
    m_fFar = state.farPlane;
    // The restored view reaches the projection.
    UpdateProjection();
}

bool CRoundControlledCamera::IsControlKey(int key) const
{
    switch (key) {
    case VK_LBUTTON:
    case VK_CONTROL:
    case VK_CAPITAL:
    case 255:
        return true;
    case 'A':
    case 'D':
    case 'F':
    case 'R':
    case 'S':
    case 'W':
        return m_bLetterKeys;
    case VK_NEXT:
    case VK_END:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_INSERT:
    case VK_DELETE:
        return !m_bLetterKeys;
    default:
        return key >= '0' && key <= '9';
    }
}
