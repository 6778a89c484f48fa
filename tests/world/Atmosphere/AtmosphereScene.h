// The atmosphere tests' fixture valley, written with PackWriter: a meadow of
// gentle swells over the ground-fog area (240 x 120 m round (17, 40)), a
// ring of near hills and a far town ("Panorama_near_NN", "Panorama_city01"),
// a ring of far mountains ("Panorama_far_NN"), three cloud planes, a
// cauldron with its steam dummy, the moon as a directional light and two
// cameras: "Camera_valley" over the meadow and "Camera_cauldron" close to the
// cauldron.
#pragma once

#include "Scene/Scene.pb.h"

#include <d3dx9math.h>

namespace AtmosphereScene {

inline constexpr char kPackName[] = "Atmosphere.SSS";
inline constexpr unsigned kWidth = 320;
inline constexpr unsigned kHeight = 180;

inline const D3DXVECTOR3 kCauldron(17.0f, 12.0f, 0.0f);
inline const D3DXVECTOR3 kSteamDummy(17.0f, 12.0f, 0.9f);
inline constexpr float kNearRadius = 450.0f;
inline constexpr float kFarRadius = 2500.0f;

// The meadow's height.
float GroundHeight(float x, float y);

// Colours of the three cloud planes, which overlap in the middle of the sky.
inline const D3DXCOLOR kCloudColors[3] = {{0.8f, 0.8f, 0.85f, 1}, {0.45f, 0.5f, 0.65f, 1}, {0.65f, 0.55f, 0.5f, 1}};
inline const char* const kCloudNames[3] = {"Cumulus_1_plane", "Cumulus_2_plane", "cirrostratus_10_plane"};
// Where the planes overlap.
inline const D3DXVECTOR3 kCloudOverlap(17.0f, 1500.0f, 380.0f);

ScenePack::Scene MakeScene();

} // namespace AtmosphereScene
