// The plan of the valley, shared by the generator's parts: metres, z up,
// north on -X, the water plane at z = 0. The lake lies in the middle of the
// 240 x 120 m ground area, banks and hills rise around it.
#pragma once

#include <d3dx9math.h>

namespace Valley {

inline constexpr float kWaterZ = 0.0f;
inline const D3DXVECTOR2 kLakeCentre(0.0f, 10.0f);
inline const D3DXVECTOR2 kLakeRadii(50.0f, 30.0f);

// The terrain's extent and grid.
inline constexpr float kTerrainMinX = -220.0f, kTerrainMaxX = 220.0f;
inline constexpr float kTerrainMinY = -160.0f, kTerrainMaxY = 190.0f;
inline constexpr float kTerrainStep = 2.5f;

// Towards the moon (the key light): low in the south-south-east, 24 degrees up.
inline D3DXVECTOR3 MoonDirection()
{
    D3DXVECTOR3 d(0.38f, 0.84f, 0.40f);
    return *D3DXVec3Normalize(&d, &d);
}
inline constexpr float kMoonDistance = 5200.0f;

// Buildings: centre on the ground and the turn about z.
struct Site {
    float x, y, angle;
};
inline constexpr Site kMill01{-38.0f, -36.0f, 0.35f};
inline constexpr Site kMill02{48.0f, 44.0f, -1.45f};
inline constexpr Site kMill03{118.0f, -62.0f, 0.9f};
inline constexpr Site kHouses[] = {
    {24.0f, -38.0f, 0.1f}, {44.0f, -30.0f, -0.5f}, {-62.0f, 42.0f, 1.8f}, {-24.0f, 52.0f, 3.3f}};
inline constexpr Site kBarn{76.0f, -8.0f, 1.45f};
inline constexpr Site kGraveyard{-74.0f, -22.0f, 0.2f};
inline constexpr Site kWell{14.0f, -30.0f, 0.0f};
inline constexpr Site kCauldron{34.0f, -44.0f, 0.0f};
inline constexpr Site kBonfire{-8.0f, -32.0f, 0.0f};
inline constexpr Site kBoats[] = {{-14.0f, 4.0f, 0.6f}, {10.0f, 20.0f, 2.2f}, {27.0f, -4.0f, -0.9f}};
// Mill hubs stand this high over their base, rotors are this wide.
inline constexpr float kMillHubHeight = 11.0f;
inline constexpr float kRotorRadius = 7.6f;

} // namespace Valley
