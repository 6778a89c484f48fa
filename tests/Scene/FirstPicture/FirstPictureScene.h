// The layout of the first-picture fixture scene, shared by its generator and
// its test: object names, where things stand, the animation and the light.
#pragma once

#include <d3dx9math.h>

#include <cmath>

namespace FirstPicture {

inline constexpr char kPackName[] = "FirstPicture.SSS";
inline constexpr char kGroundTexture[] = "FirstPictureGround.png";

inline constexpr UINT kWidth = 160;
inline constexpr UINT kHeight = 120;

// Rolling ground: ridges across x with a slow swell along y.
inline constexpr float kGroundHalfSize = 160.0f;
inline constexpr int kGroundCells = 32;
inline float GroundHeight(float x, float y)
{
    return 6.0f * std::sin(x * 2.0f * D3DX_PI / 80.0f) + 2.0f * std::cos(y * 2.0f * D3DX_PI / 70.0f);
}
inline D3DXVECTOR3 GroundNormal(float x, float y)
{
    const float dx = 6.0f * 2.0f * D3DX_PI / 80.0f * std::cos(x * 2.0f * D3DX_PI / 80.0f);
    const float dy = -2.0f * 2.0f * D3DX_PI / 70.0f * std::sin(y * 2.0f * D3DX_PI / 70.0f);
    D3DXVECTOR3 normal(-dx, -dy, 1.0f);
    return *D3DXVec3Normalize(&normal, &normal);
}

// The bump-mapped stone block: centre on the ground and size.
inline const D3DXVECTOR3 kStoneCentre(-35.0f, 20.0f, 0.0f);
inline const D3DXVECTOR3 kStoneSize(36.0f, 36.0f, 30.0f);

// The glass pane stands upright in the plane y = kGlassY, in front of the
// stone's east side and the ground beside it.
inline constexpr float kGlassY = -15.0f;
inline constexpr float kGlassLeft = -32.0f;
inline constexpr float kGlassRight = 13.0f;
inline constexpr float kGlassBottom = -2.0f;
inline constexpr float kGlassTop = 38.0f;

// The lantern floats along x while it turns: kLanternKeys key frames
// kLanternKeyStep milliseconds apart, from kLanternStartX to kLanternEndX.
inline constexpr float kLanternSize = 14.0f;
inline constexpr float kLanternY = 45.0f;
inline constexpr float kLanternZ = 36.0f;
inline constexpr float kLanternStartX = -80.0f;
inline constexpr float kLanternEndX = 80.0f;
inline constexpr int kLanternKeys = 9;
inline constexpr int kLanternKeyStep = 250;
inline constexpr int kLanternEndTime = (kLanternKeys - 1) * kLanternKeyStep;
inline D3DXVECTOR3 LanternPosition(float seconds)
{
    const float share = std::fmod(seconds * 1000.0f / kLanternEndTime, 1.0f);
    return D3DXVECTOR3(kLanternStartX + (kLanternEndX - kLanternStartX) * share, kLanternY, kLanternZ);
}

// Where the light comes from (it shines the other way): low from the south-west.
inline D3DXVECTOR3 TowardsLight()
{
    D3DXVECTOR3 v(-0.5f, -0.6f, 0.62f);
    return *D3DXVec3Normalize(&v, &v);
}

// The cameras: eye and the point looked at.
inline const D3DXVECTOR3 kCamera1Eye(5.0f, -135.0f, 60.0f);
inline const D3DXVECTOR3 kCamera1At(-20.0f, 20.0f, 4.0f);
inline const D3DXVECTOR3 kCamera2Eye(125.0f, -80.0f, 80.0f);
inline const D3DXVECTOR3 kCamera2At(-15.0f, 20.0f, 10.0f);
inline constexpr float kFieldOfView = 0.9f;
inline constexpr float kNear = 2.0f;
inline constexpr float kFar = 1000.0f;

inline D3DXMATRIX Projection()
{
    D3DXMATRIX projection;
    return *D3DXMatrixPerspectiveFovLH(&projection, kFieldOfView, float(kWidth) / float(kHeight), kNear, kFar);
}

// A camera's placement: cameras look along their local -z with z up.
inline D3DXMATRIX CameraPlacement(const D3DXVECTOR3& eye, const D3DXVECTOR3& at)
{
    const D3DXVECTOR3 up(0, 0, 1);
    D3DXMATRIX view, placement;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixInverse(&placement, nullptr, &view);
    for (int c = 0; c < 4; ++c)
        placement.m[2][c] = -placement.m[2][c];
    return placement;
}

} // namespace FirstPicture
